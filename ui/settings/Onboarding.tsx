// The first-run view: a starter board and a layout, then the shortcut, typeface, text size and
// monitor. Nothing reaches the stores or the host before "Finish", but for the recorder letting
// go of the global shortcut while it records.
import type { ComponentChildren, JSX } from "preact";
import { useEffect, useState } from "preact/hooks";
import { hostBridge, type HostBridge } from "../bridge/hostBridge";
import { getMonitors, type MonitorInfo } from "../bridge/monitors";
import { boardStore, type BoardStore } from "../model/boardStore";
import {
  settingsStore,
  type FontFamilyId,
  type LayoutMode,
  type SettingsStore,
} from "../model/settings";
import { boardTemplates, type BoardTemplate } from "../model/templates";
import { defaultColorId, findSwatch, type FontSize } from "../model/types";
import { currentPlatform, formatShortcut } from "../views/formatShortcut";
import { CrossIcon, PlusIcon, ScreenIcon } from "../views/icons";
import { ModalDialog } from "./ModalDialog";
import { fontChoices } from "./fontStack";
import { ColumnsIcon, ScatteredIcon } from "./onboardingIcons";
import { ShortcutRecorder } from "./ShortcutRecorder";

// The built-in typefaces ("Custom" is chosen in the settings).
const faces = fontChoices.filter((choice) => choice.id !== "custom");

const sizes: { id: FontSize; label: string; px: number }[] = [
  { id: "small", label: "Small", px: 11 },
  { id: "normal", label: "Normal", px: 13 },
  { id: "large", label: "Large", px: 16 },
];

const modes: { id: LayoutMode; label: string; line: string; Icon: () => JSX.Element }[] = [
  { id: "kanban", label: "Kanban", line: "Cards stacked in columns", Icon: ColumnsIcon },
  { id: "freeform", label: "Freeform", line: "Drag cards anywhere", Icon: ScatteredIcon },
];

interface OnboardingProps {
  /** Called once "Finish" has applied everything, the shortcut's answer included. */
  onCompleted: () => void;
  /** Called just before the starter board replaces the empty one, with the chosen layout. */
  onStarterBoard?: (mode: LayoutMode) => void;
  onClose: () => void;
  bridge?: HostBridge;
  settings?: SettingsStore;
  board?: BoardStore;
}

export function Onboarding({
  onCompleted,
  onStarterBoard,
  onClose,
  bridge = hostBridge,
  settings = settingsStore,
  board = boardStore,
}: OnboardingProps) {
  const stored = settings.value;
  const [step, setStep] = useState<1 | 2>(1);
  const [templateId, setTemplateId] = useState<string | null>(null);
  const [mode, setMode] = useState<LayoutMode>(stored.mode);
  const [face, setFace] = useState<FontFamilyId>(stored.fontFamily);
  const [size, setSize] = useState<FontSize>(stored.defaultFontSize);
  const [shortcut, setShortcut] = useState(stored.shortcut);
  const [monitor, setMonitor] = useState(stored.monitorName);
  const [recording, setRecording] = useState(false);
  const [monitors, setMonitors] = useState<MonitorInfo[]>([]);
  const [finishing, setFinishing] = useState(false);

  // Read each time step 2 shows: a monitor plugged in meanwhile is offered.
  useEffect(() => {
    if (step !== 2) return;
    let current = true;
    void getMonitors(bridge).then((list) => current && setMonitors(list));
    return () => void (current = false);
  }, [step]);

  const template = boardTemplates.find((entry) => entry.id === templateId);

  const finish = async () => {
    if (!template || finishing) return;
    setFinishing(true);
    onStarterBoard?.(mode);
    board.applyTemplate(template.columns, template.cards);
    // Only what the user changed is written: the rest stays as stored.
    if (face !== settings.value.fontFamily) void settings.setFontFamily(face);
    if (size !== settings.value.defaultFontSize) void settings.setDefaultFontSize(size);
    if (mode !== settings.value.mode) void settings.setMode(mode);
    // The welcome names the shortcut in force, so the host's answer comes first; a refusal keeps
    // the old one.
    if (shortcut !== settings.value.shortcut) {
      await settings.updateShortcut(shortcut).catch(() => {});
    }
    if (monitor !== settings.value.monitorName) void settings.setMonitorName(monitor);
    onCompleted();
  };

  const platform = currentPlatform(bridge.available, navigator.userAgent);
  return (
    <div class="onboarding-view">
      <ModalDialog class="onboarding" labelledBy="onboarding-heading" takesFocus={false}>
        <button type="button" class="onboarding-close" aria-label="Close" onClick={onClose}>
          <CrossIcon size={16} />
        </button>
        <div class="onboarding-dots" aria-label={`Step ${step} of 2`} role="img">
          {[1, 2].map((dot) => (
            <span
              key={dot}
              class={dot === step ? "dot current" : dot < step ? "dot done" : "dot"}
            />
          ))}
        </div>
        {step === 1 ? (
          <>
            <Heading title="Choose a board layout" line="Pick a template and layout style." />
            <section>
              <div class="onboarding-label">Layout mode</div>
              <div class="tile-row">
                {modes.map(({ id, label, line, Icon }) => (
                  <Tile key={id} selected={mode === id} onSelect={() => setMode(id)}>
                    <Icon />
                    <span class="tile-name">{label}</span>
                    <span class="tile-line">{line}</span>
                  </Tile>
                ))}
              </div>
            </section>
            <section>
              <div class="onboarding-label">Template</div>
              <div class="template-grid">
                {boardTemplates.map((entry) => (
                  <TemplateTile
                    key={entry.id}
                    template={entry}
                    selected={templateId === entry.id}
                    onSelect={() => setTemplateId(entry.id)}
                  />
                ))}
              </div>
            </section>
          </>
        ) : (
          <>
            <Heading title="Make it yours" line="Customize your shortcut, font, and display." />
            <section>
              <div class="onboarding-label">Toggle shortcut</div>
              <div class="shortcut-line">
                <ShortcutRecorder
                  class="large"
                  shown={formatShortcut(shortcut, platform)}
                  platform={platform}
                  bridge={bridge}
                  recording={recording}
                  onStart={() => setRecording(true)}
                  onRecorded={(accelerator) => {
                    setRecording(false);
                    setShortcut(accelerator);
                  }}
                  onCancel={() => setRecording(false)}
                />
                <span class="shortcut-hint">Global hotkey to show/hide Kestro</span>
              </div>
            </section>
            <section>
              <div class="onboarding-label">Font</div>
              <div class="tile-row">
                {faces.map(({ id, label, style }) => (
                  <Tile key={id} selected={face === id} onSelect={() => setFace(id)}>
                    <span class="tile-name" style={{ fontFamily: style }}>
                      {label}
                    </span>
                  </Tile>
                ))}
              </div>
            </section>
            <section>
              <div class="onboarding-label">Text size</div>
              <div class="tile-row">
                {sizes.map(({ id, label }) => (
                  <Tile key={id} selected={size === id} onSelect={() => setSize(id)}>
                    <span class="tile-name">{label}</span>
                  </Tile>
                ))}
              </div>
            </section>
            <section>
              <div class="onboarding-label">Preview</div>
              <div
                key={`${face} ${size}`}
                class="preview-note"
                style={{
                  fontFamily: (faces.find((entry) => entry.id === face) ?? faces[0]).style,
                  fontSize: `${sizes.find((entry) => entry.id === size)?.px ?? 13}px`,
                }}
              >
                Design the homepage layout
              </div>
            </section>
            {monitors.length > 1 && (
              <section>
                <div class="onboarding-label">Display</div>
                <div class="tile-row wrap">
                  <Tile selected={monitor === ""} onSelect={() => setMonitor("")}>
                    <ScreenIcon size={16} />
                    <span class="tile-name">Auto</span>
                    <span class="tile-line">Primary</span>
                  </Tile>
                  {monitors.map((entry) => (
                    <Tile
                      key={entry.name}
                      selected={monitor === entry.name}
                      onSelect={() => setMonitor(entry.name)}
                    >
                      <ScreenIcon size={16} />
                      <span class="tile-name">{entry.name}</span>
                      <span class="tile-line">{`${entry.width}x${entry.height}`}</span>
                    </Tile>
                  ))}
                </div>
              </section>
            )}
          </>
        )}
        <div class="onboarding-nav">
          {step === 2 ? (
            <button type="button" class="nav-back" onClick={() => setStep(1)}>
              Back
            </button>
          ) : (
            <span />
          )}
          {step === 1 ? (
            <button type="button" class="nav-main" disabled={!template} onClick={() => setStep(2)}>
              Next
            </button>
          ) : (
            <button
              type="button"
              class="nav-main"
              disabled={finishing}
              onClick={() => void finish()}
            >
              Finish
            </button>
          )}
        </div>
      </ModalDialog>
    </div>
  );
}

function Heading({ title, line }: { title: string; line: string }) {
  return (
    <header class="onboarding-heading">
      <h1 id="onboarding-heading">{title}</h1>
      <p>{line}</p>
    </header>
  );
}

interface TileProps {
  selected: boolean;
  onSelect: () => void;
  class?: string;
  /** The name a screen reader gives; without it, the tile's text run together. */
  label?: string;
  children: ComponentChildren;
}

function Tile({ selected, onSelect, class: extra, label, children }: TileProps) {
  const base = extra ? `tile ${extra}` : "tile";
  return (
    <button
      type="button"
      class={selected ? `${base} selected` : base}
      aria-pressed={selected}
      aria-label={label}
      onClick={onSelect}
    >
      {children}
    </button>
  );
}

function TemplateTile({
  template,
  selected,
  onSelect,
}: {
  template: BoardTemplate;
  selected: boolean;
  onSelect: () => void;
}) {
  const sample = template.cards.slice(0, 3);
  return (
    <Tile
      class="template-tile"
      label={[template.name, template.description, ...template.columns.map((c) => c.title)].join(
        ", ",
      )}
      selected={selected}
      onSelect={onSelect}
    >
      <span class="tile-name">{template.name}</span>
      <span class="template-description">{template.description}</span>
      <span class="template-preview" aria-hidden="true">
        {sample.length === 0 ? (
          <span class="template-empty">
            <PlusIcon size={16} />
          </span>
        ) : (
          sample.map((card, index) => {
            const swatch = findSwatch(card.color ?? defaultColorId) ?? findSwatch(defaultColorId)!;
            return (
              <span
                key={index}
                class="template-note"
                style={{ background: swatch.bg, color: swatch.text }}
              >
                {card.content}
              </span>
            );
          })
        )}
      </span>
      <span class="template-tags">
        {template.columns.map((column, index) => (
          <span key={index} class="template-tag">
            {column.title}
          </span>
        ))}
      </span>
    </Tile>
  );
}
