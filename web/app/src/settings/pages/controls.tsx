import { Select, Slider, Toggle, type SelectOption } from "@corvane/ui";
import type { SettingRowIds } from "../SettingRow";

/** A select whose accessible name is the row's label. */
export function RowSelect<T extends string>({
  ids,
  value,
  options,
  onChange,
  label,
  disabled,
}: {
  ids: SettingRowIds;
  value: T;
  options: readonly (SelectOption & { value: T })[];
  onChange: (value: T) => void;
  /** A name of its own instead of the row's label. */
  label?: string;
  disabled?: boolean;
}) {
  return (
    <Select
      size="sm"
      value={value}
      options={options}
      disabled={disabled}
      aria-label={label}
      aria-labelledby={label ? undefined : ids.labelId}
      aria-describedby={ids.descriptionId}
      onChange={(next) => onChange(next as T)}
    />
  );
}

/** A switch named by the row's label. */
export function RowToggle({
  ids,
  checked,
  onChange,
  disabled,
  label,
}: {
  ids: SettingRowIds;
  checked: boolean;
  onChange: (on: boolean) => void;
  disabled?: boolean;
  label?: string;
}) {
  return (
    <Toggle
      checked={checked}
      disabled={disabled}
      aria-label={label}
      aria-labelledby={label ? undefined : ids.labelId}
      aria-describedby={ids.descriptionId}
      onChange={onChange}
    />
  );
}

/** A slider named by the row's label, its value shown beside it. */
export function RowSlider({
  ids,
  value,
  min,
  max,
  step,
  onChange,
  format,
}: {
  ids: SettingRowIds;
  value: number;
  min: number;
  max: number;
  step: number;
  onChange: (value: number) => void;
  format: (value: number) => string;
}) {
  return (
    <Slider
      className="st-slider"
      value={value}
      min={min}
      max={max}
      step={step}
      showValue
      formatValue={format}
      aria-labelledby={ids.labelId}
      aria-describedby={ids.descriptionId}
      onChange={onChange}
    />
  );
}
