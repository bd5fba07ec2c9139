// Turns protocol/protocol.json, the one list of what the page and the host say to each other, into
// the host's C++ header and the page's TypeScript module.
// Usage: node scripts/protocol.mjs [--cpp <out.hpp>] [--ts <out.ts>]
// Without options it writes the page's module, ui/bridge/protocol.generated.ts.
import { readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
const source = join(root, "protocol/protocol.json");
const header = "// Generated from protocol/protocol.json by scripts/protocol.mjs. Do not edit.\n";

const argTypes = {
  boolean: ["Boolean", "boolean"],
  text: ["Text", "string"],
  any: ["Any", "unknown"],
};
const payloadTypes = { null: "null", boolean: "boolean" };
const fieldTypes = { number: "number", text: "string", boolean: "boolean" };

/** The TypeScript type of an event's payload: a plain type's name, or an object's fields. */
function payloadType(payload) {
  if (typeof payload === "string") return payloadTypes[payload];
  if (payload === null || typeof payload !== "object" || Array.isArray(payload)) return undefined;
  const fields = Object.entries(payload).map(([key, type]) => [key, fieldTypes[type]]);
  if (fields.length === 0 || fields.some(([, type]) => type === undefined)) return undefined;
  return `{ ${fields.map(([key, type]) => `${key}: ${type}`).join("; ")} }`;
}

function fail(message) {
  console.error(`protocol.json: ${message}`);
  process.exit(1);
}

/** The table with every name checked and the grant worked out. */
function readTable() {
  const json = JSON.parse(readFileSync(source, "utf8"));
  const calls = (entries, where) =>
    Object.entries(entries ?? {}).map(([name, args]) => {
      const specs = Object.entries(args).map(([key, text]) => {
        const type = text.replace(/\?$/, "");
        if (!(type in argTypes)) fail(`${where}${name}: argument ${key} has unknown type ${text}`);
        return { key, type, optional: text.endsWith("?") };
      });
      return { name, args: specs };
    });
  const commands = calls(json.commands, "command ");
  const events = Object.entries(json.events).map(([name, payload]) => {
    const type = payloadType(payload);
    if (!type) fail(`event ${name}: unknown payload type ${JSON.stringify(payload)}`);
    return { name, type };
  });
  const areas = Object.keys(json.operations);
  const operations = [];
  const granted = [];
  for (const [area, { served, alsoGranted = [] }] of Object.entries(json.operations)) {
    if (area.includes("|")) fail(`area ${area} holds a "|"`);
    for (const call of calls(served, `operation ${area}|`)) {
      operations.push({ ...call, name: `${area}|${call.name}` });
    }
    granted.push(...[...Object.keys(served ?? {}), ...alsoGranted].map((op) => `${area}|${op}`));
  }
  // Each name, and each constant made from it, must be one of a kind.
  for (const list of [[...commands, ...operations], events]) {
    const constant = list.map(({ name }) => pascal(name));
    const twice = list.find(({ name }, i) => constant.indexOf(pascal(name)) !== i);
    if (twice) fail(`${twice.name} is listed twice, or as a name that differs only in its marks`);
  }
  const grantedTwice = granted.find((name, i) => granted.indexOf(name) !== i);
  if (grantedTwice) fail(`${grantedTwice} is both served and listed under alsoGranted`);
  const command = commands.find((c) => c.name.includes("|"));
  if (command) fail(`command ${command.name} holds a "|", which marks operations`);
  if (typeof json.defaultShortcut !== "string") fail("defaultShortcut is missing");
  if (typeof json.unreachableUpdateServer !== "string") fail("unreachableUpdateServer is missing");
  const { defaultShortcut, unreachableUpdateServer } = json;
  return { defaultShortcut, unreachableUpdateServer, commands, events, operations, granted, areas };
}

/** "cmd_set_auto_dismiss" → "SetAutoDismiss", "store|get" → "StoreGet", "window:focus-changed" → "WindowFocusChanged". */
function pascal(name) {
  return name
    .replace(/^cmd_/, "")
    .split(/[^A-Za-z0-9]+/)
    .filter(Boolean)
    .map((word) => word[0].toUpperCase() + word.slice(1))
    .join("");
}

const camel = (name) => pascal(name)[0].toLowerCase() + pascal(name).slice(1);
const quoted = (text) => JSON.stringify(text);

function cppHeader(table) {
  const constants = (space, list) =>
    `namespace ${space} {\n` +
    list
      .map(({ name }) => `inline constexpr std::string_view k${pascal(name)} = ${quoted(name)};\n`)
      .join("") +
    `}  // namespace ${space}\n`;
  // One array per distinct argument list, shared by every call that takes it.
  const argArrays = new Map();
  const argArray = (args) => {
    const specs = args.map(
      ({ key, type, optional }) =>
        `{${quoted(key)}, ArgType::${argTypes[type][0]}${optional ? ", true" : ""}}`,
    );
    const text = specs.join(", ");
    if (!argArrays.has(text)) argArrays.set(text, `kArgs${argArrays.size}`);
    return argArrays.get(text);
  };
  const callList = (list) =>
    list
      .map(({ name, args }) => `    {${quoted(name)}, ${args.length ? argArray(args) : "{}"}},\n`)
      .join("");
  const names = (list) => list.map((name) => `    ${quoted(name)},\n`).join("");
  const commands = callList(table.commands);
  const operations = callList(table.operations);
  const arrays = [...argArrays]
    .map(([specs, array]) => `inline constexpr ArgSpec ${array}[] = {${specs}};\n`)
    .join("");
  return `${header}#pragma once
#include "lib/bridge/protocol.hpp"

namespace kestro::protocol {

inline constexpr std::string_view kDefaultShortcut = ${quoted(table.defaultShortcut)};
inline constexpr std::string_view kUnreachableUpdateServer = ${quoted(table.unreachableUpdateServer)};

${constants("command", table.commands)}
${constants("operation", table.operations)}
${constants("event", table.events)}
namespace detail {
${arrays}
inline constexpr Call kCommands[] = {
${commands}};
inline constexpr Call kOperations[] = {
${operations}};
inline constexpr std::string_view kGranted[] = {
${names(table.granted)}};
inline constexpr std::string_view kAreas[] = {
${names(table.areas)}};
inline constexpr std::string_view kEvents[] = {
${names(table.events.map((e) => e.name))}};
}  // namespace detail

inline constexpr Table kTable{detail::kCommands, detail::kOperations, detail::kGranted,
                              detail::kAreas, detail::kEvents};

}  // namespace kestro::protocol
`;
}

function tsModule(table) {
  const constants = (list) =>
    `{\n${list.map(({ name }) => `  ${camel(name)}: ${quoted(name)},\n`).join("")}} as const;\n`;
  const argsType = (args) =>
    args.length === 0
      ? "Record<never, never>"
      : `{ ${args.map(({ key, type, optional }) => `${key}${optional ? "?" : ""}: ${argTypes[type][1]}`).join("; ")} }`;
  const calls = [...table.commands, ...table.operations];
  return `${header}
/** The global shortcut until the user picks another. */
export const defaultShortcut = ${quoted(table.defaultShortcut)};

/** The host's error when the update server can't be reached: being offline is no fault. */
export const unreachableUpdateServer = ${quoted(table.unreachableUpdateServer)};

/** The program's own commands. */
export const command = ${constants(table.commands)}
/** The platform operations this host serves. */
export const operation = ${constants(table.operations)}
/** What the host sends to the page. */
export const event = ${constants(table.events)}
/** The arguments of each command and served operation. */
export interface CallArgs {
${calls.map(({ name, args }) => `  ${quoted(name)}: ${argsType(args)};\n`).join("")}}

/** The payload of each event. */
export interface EventPayloads {
${table.events.map(({ name, type }) => `  ${quoted(name)}: ${type};\n`).join("")}}
`;
}

function writeIfChanged(file, text) {
  let previous = "";
  try {
    previous = readFileSync(file, "utf8");
  } catch {}
  if (previous !== text) writeFileSync(file, text);
}

const options = process.argv.slice(2);
const table = readTable();
if (options.length === 0) options.push("--ts", join(root, "ui/bridge/protocol.generated.ts"));
for (let i = 0; i < options.length; i += 2) {
  const [option, file] = [options[i], options[i + 1]];
  if (!file || (option !== "--cpp" && option !== "--ts")) {
    console.error("usage: protocol.mjs [--cpp <out.hpp>] [--ts <out.ts>]");
    process.exit(2);
  }
  // The header is always written: the build runs this only when the table changed.
  if (option === "--cpp") writeFileSync(file, cppHeader(table));
  else writeIfChanged(file, tsModule(table));
}
