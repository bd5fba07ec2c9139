// The settings panel's row and its controls.
import type { ComponentChildren } from "preact";

interface SettingRowProps {
  label: string;
  description?: ComponentChildren;
  /** Label and description above the control instead of beside it. */
  stacked?: boolean;
  /** Why the last change did not take, under the description. */
  problem?: string;
  children?: ComponentChildren;
}

export function SettingRow({
  label,
  description,
  stacked = false,
  problem = "",
  children,
}: SettingRowProps) {
  return (
    <div class={stacked ? "setting-row stacked" : "setting-row"}>
      <div class="setting-text">
        <div class="setting-label">{label}</div>
        {description !== undefined && <div class="setting-description">{description}</div>}
        {problem && (
          <div class="setting-problem" role="alert">
            {problem}
          </div>
        )}
      </div>
      {children !== undefined && <div class="setting-control">{children}</div>}
    </div>
  );
}

export interface SegmentOption<T extends string> {
  value: T;
  label: string;
  title?: string;
  style?: string;
}

interface SegmentedProps<T extends string> {
  /** Names the group for assistive technology. */
  label: string;
  options: readonly SegmentOption<T>[];
  value: T;
  onChange: (value: T) => void;
}

export function Segmented<T extends string>({
  label,
  options,
  value,
  onChange,
}: SegmentedProps<T>) {
  return (
    <div class="segmented" role="group" aria-label={label}>
      {options.map((option) => (
        <button
          key={option.value}
          type="button"
          class={option.value === value ? "segment active" : "segment"}
          aria-pressed={option.value === value}
          title={option.title}
          style={option.style ? { fontFamily: option.style } : undefined}
          onClick={() => onChange(option.value)}
        >
          {option.label}
        </button>
      ))}
    </div>
  );
}

interface ToggleProps {
  label: string;
  on: boolean;
  onToggle: () => void;
}

export function Toggle({ label, on, onToggle }: ToggleProps) {
  return (
    <button
      type="button"
      role="switch"
      class={on ? "toggle on" : "toggle"}
      aria-checked={on}
      aria-label={label}
      onClick={onToggle}
    >
      <span class="toggle-knob" />
    </button>
  );
}

interface SliderProps {
  label: string;
  value: number;
  min: number;
  max: number;
  onInput: (value: number) => void;
}

export function Slider({ label, value, min, max, onInput }: SliderProps) {
  return (
    <input
      type="range"
      class="slider"
      aria-label={label}
      min={min}
      max={max}
      step={1}
      value={value}
      onInput={(event) => onInput(Number(event.currentTarget.value))}
    />
  );
}
