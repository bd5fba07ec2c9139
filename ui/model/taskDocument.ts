// The data file's document: a workspace of sections (columns) and tasks (cards).
import { newId, nowIso } from "./ids";
import {
  cardPalette,
  defaultColorId,
  defaultFreeformHeight,
  defaultFreeformWidth,
  findSwatch,
  type Board,
  type Card,
  type Column,
  type FontSize,
} from "./types";

export interface TaskDocument {
  workspace: { gid: string; name: string; resource_type: "workspace" };
  sections: TaskSection[];
  data: Task[];
}

export interface TaskSection {
  gid: string;
  name: string;
  resource_type: "section";
  created_at: string;
  modified_at: string;
}

export interface Task {
  gid: string;
  name: string;
  notes: string;
  created_at: string;
  modified_at: string;
  memberships: { section: { gid: string; name: string; resource_type: "section" } }[];
  resource_type: "task";
  resource_subtype: "default_task";
  kestro: TaskExtension;
}

export interface TaskExtension {
  color: string;
  colorId: string;
  order: number;
  fontSize?: FontSize;
  freeform?: { x: number; y?: number; width: number; height: number; z: number };
}

export const fallbackHostName = "Kestro";

/** Members are created in the file's order; absent values are left out, never null. */
export function buildTaskDocument(
  columns: readonly Column[],
  cards: readonly Card[],
  hostName: string,
): TaskDocument {
  const titles = new Map<string, string>();
  for (const column of columns) if (!titles.has(column.id)) titles.set(column.id, column.title);
  return {
    workspace: {
      gid: hostName.toLowerCase().replace(/[^a-z0-9]/gu, "-"),
      name: hostName,
      resource_type: "workspace",
    },
    sections: [...columns]
      .sort((a, b) => a.order - b.order)
      .map((column) => ({
        gid: column.id,
        name: column.title,
        resource_type: "section",
        created_at: column.createdAt,
        modified_at: column.updatedAt,
      })),
    data: cards.map((card) => toTask(card, titles.get(card.columnId) ?? "")),
  };
}

function toTask(card: Card, sectionName: string): Task {
  const lineEnd = card.content.indexOf("\n");
  return {
    gid: card.id,
    name: lineEnd < 0 ? card.content : card.content.slice(0, lineEnd),
    notes: lineEnd < 0 ? "" : card.content.slice(lineEnd + 1),
    created_at: card.createdAt,
    modified_at: card.updatedAt,
    memberships: [{ section: { gid: card.columnId, name: sectionName, resource_type: "section" } }],
    resource_type: "task",
    resource_subtype: "default_task",
    kestro: toExtension(card),
  };
}

function toExtension(card: Card): TaskExtension {
  const extension: TaskExtension = {
    color: (findSwatch(card.color) ?? cardPalette[0]).bg,
    colorId: card.color || defaultColorId,
    order: card.order,
  };
  if (card.fontSize !== undefined) extension.fontSize = card.fontSize;
  if (card.freeformX !== undefined) {
    extension.freeform = {
      x: card.freeformX,
      y: card.freeformY,
      width: card.freeformWidth ?? defaultFreeformWidth,
      height: card.freeformHeight ?? defaultFreeformHeight,
      z: card.freeformZ ?? 1,
    };
  }
  return extension;
}

/** The file's text: 2-space indent, no line break after the closing brace. */
export function serializeTaskDocument(document: TaskDocument): string {
  return JSON.stringify(document, null, 2);
}

type Json = Record<string, unknown>;

const asObject = (value: unknown): Json | undefined =>
  typeof value === "object" && value !== null && !Array.isArray(value)
    ? (value as Json)
    : undefined;
const asList = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);
const asText = (value: unknown): string | undefined =>
  typeof value === "string" ? value : undefined;
/** Non-empty text, or undefined. */
const asName = (value: unknown): string | undefined => asText(value) || undefined;
/** Ids are opaque texts; other programs write numeric gids, which are taken as their text. */
const asGid = (value: unknown): string | undefined =>
  typeof value === "number" && Number.isFinite(value) ? String(value) : asName(value);
const asNumber = (value: unknown): number | undefined =>
  typeof value === "number" && Number.isFinite(value) ? value : undefined;
const fontSizes: readonly string[] = ["small", "normal", "large"];
const freeformFields = [
  ["x", "freeformX"],
  ["y", "freeformY"],
  ["width", "freeformWidth"],
  ["height", "freeformHeight"],
  ["z", "freeformZ"],
] as const;

/**
 * Reads any parsed JSON value as a board; every member is optional, so this never fails.
 * A value holding a `columns` list is a board record already and is returned as it is.
 */
export function parseTaskDocument(value: unknown): Board {
  const document = asObject(value) ?? {};
  if (Array.isArray(document.columns)) return document as unknown as Board;
  const now = nowIso();
  const tasks = asList(document.data).map((task) => asObject(task) ?? {});

  const sections = new Map<string, { name: string; createdAt?: string; updatedAt?: string }>();
  for (const entry of asList(document.sections)) {
    const section = asObject(entry);
    if (!section) continue;
    sections.set(asGid(section.gid) ?? newId(), {
      name: asText(section.name) ?? "",
      createdAt: asName(section.created_at),
      updatedAt: asName(section.modified_at),
    });
  }
  for (const task of tasks) {
    for (const membership of asList(task.memberships)) {
      const section = asObject(asObject(membership)?.section);
      const gid = asGid(section?.gid);
      if (gid && !sections.has(gid)) sections.set(gid, { name: asText(section?.name) ?? "" });
    }
  }
  if (sections.size === 0) sections.set(newId(), { name: "To Do" });

  const columns: Column[] = [...sections].map(([gid, section], position) => ({
    id: gid,
    title: section.name,
    order: position,
    createdAt: section.createdAt ?? now,
    updatedAt: section.updatedAt ?? now,
  }));
  const cards = tasks.map((task, position) => toCard(task, position, columns[0].id, now));
  return { columns, cards };
}

function toCard(task: Json, position: number, firstColumnId: string, now: string): Card {
  const extension = asObject(task.kestro) ?? {};
  const firstSection = asObject(asObject(asList(task.memberships)[0])?.section);
  const fontSize = asText(extension.fontSize);
  const card: Card = {
    id: asGid(task.gid) ?? newId(),
    content: joinLines(asText(task.name) ?? "", asText(task.notes) ?? ""),
    color: colorOf(extension),
    columnId: asGid(firstSection?.gid) ?? firstColumnId,
    order: asNumber(extension.order) ?? position,
    createdAt: asName(task.created_at) ?? now,
    updatedAt: asName(task.modified_at) ?? now,
  };
  if (fontSize && fontSizes.includes(fontSize)) card.fontSize = fontSize as FontSize;
  const freeform = asObject(extension.freeform);
  if (freeform) {
    for (const [member, field] of freeformFields) {
      const number = asNumber(freeform[member]);
      if (number !== undefined) card[field] = number;
    }
  }
  return card;
}

/** A task's name and notes as one text; an empty one adds no line feed. */
function joinLines(name: string, notes: string): string {
  return name && notes ? `${name}\n${notes}` : name || notes;
}

function colorOf(extension: Json): string {
  const byId = findSwatch(asText(extension.colorId));
  if (byId) return byId.id;
  const byBackground = cardPalette.find((swatch) => swatch.bg === extension.color);
  return byBackground?.id ?? defaultColorId;
}
