import { normalizeColor, pickTextOnAccent } from "@corvane/core";
import { Icon, cx } from "@corvane/ui";
import { useEffect, useRef, useState, type CSSProperties, type KeyboardEvent } from "react";
import { ACCENT_PRESETS, type ColorSwatch } from "./accentPresets";

/** Props of `ColorField`. */
export interface ColorFieldProps {
  value: string;
  onChange: (color: string) => void;
  swatches?: readonly ColorSwatch[];
  "aria-label"?: string;
  /** Whether the system's colour picker is offered beside the swatches and the hex field. */
  allowCustom?: boolean;
  disabled?: boolean;
}

/** The longest text the hex field takes ("#" and eight digits). */
const HEX_FIELD_MAX_LENGTH = 9;
const PICKER_FALLBACK = "#000000";
const SWATCH_INK_DARK = "#111111";
const SWATCH_INK_LIGHT = "#ffffff";

/** A colour chosen from swatches, typed as hex or picked with the system's picker. */
export function ColorField({ value, onChange, swatches = ACCENT_PRESETS, "aria-label": label = "Colour", allowCustom = true, disabled }: ColorFieldProps) {
  const current = normalizeColor(value) ?? value;
  const [text, setText] = useState(current);
  const [invalid, setInvalid] = useState(false);
  const swatchRefs = useRef<(HTMLButtonElement | null)[]>([]);
  useEffect(() => {
    setText(current);
    setInvalid(false);
  }, [current]);

  const selected = swatches.findIndex((swatch) => normalizeColor(swatch.value) === current);
  const tabStop = selected >= 0 ? selected : 0;

  const commit = () => {
    const typed = text.trim();
    const normalized = normalizeColor(typed.startsWith("#") ? typed : `#${typed}`);
    if (!normalized) {
      setInvalid(true);
      return;
    }
    setText(normalized);
    if (normalized !== current) onChange(normalized);
  };

  const onSwatchKey = (event: KeyboardEvent<HTMLDivElement>) => {
    const step = event.key === "ArrowRight" || event.key === "ArrowDown" ? 1 : event.key === "ArrowLeft" || event.key === "ArrowUp" ? -1 : 0;
    if (step === 0 || swatches.length === 0) return;
    event.preventDefault();
    const next = selected < 0 ? (step > 0 ? 0 : swatches.length - 1) : (selected + step + swatches.length) % swatches.length;
    onChange(swatches[next]!.value);
    requestAnimationFrame(() => swatchRefs.current[next]?.focus());
  };

  return (
    <div className={cx("cr-colorfield", disabled && "is-disabled")}>
      <div role="radiogroup" aria-label={`${label} presets`} className="cr-colorfield__swatches" onKeyDown={onSwatchKey}>
        {swatches.map((swatch, index) => {
          const checked = index === selected;
          const style = {
            "--cr-swatch": swatch.value,
            "--cr-swatch-ink": pickTextOnAccent(swatch.value, [SWATCH_INK_DARK, SWATCH_INK_LIGHT]),
          } as CSSProperties;
          return (
            <button
              key={swatch.value}
              ref={(node) => {
                swatchRefs.current[index] = node;
              }}
              type="button"
              role="radio"
              aria-checked={checked}
              aria-label={swatch.label}
              title={swatch.label}
              tabIndex={index === tabStop ? 0 : -1}
              disabled={disabled}
              className="cr-colorfield__swatch"
              style={style}
              onClick={() => onChange(swatch.value)}
            >
              {checked ? <Icon name="check" size={12} /> : null}
            </button>
          );
        })}
      </div>
      <div className="cr-colorfield__custom">
        <span className="cr-colorfield__preview" style={{ "--cr-swatch": current } as CSSProperties} aria-hidden="true" />
        <input
          type="text"
          className="cr-colorfield__hex"
          aria-label={`${label} hex value`}
          aria-invalid={invalid || undefined}
          data-invalid={invalid ? "true" : undefined}
          maxLength={HEX_FIELD_MAX_LENGTH}
          spellCheck={false}
          autoComplete="off"
          value={text}
          disabled={disabled}
          onChange={(event) => {
            setText(event.target.value);
            setInvalid(false);
          }}
          onBlur={commit}
          onKeyDown={(event) => {
            if (event.key === "Enter") {
              event.preventDefault();
              commit();
            }
          }}
        />
        {allowCustom ? (
          <input
            type="color"
            className="cr-colorfield__picker"
            aria-label={`${label} picker`}
            value={normalizeColor(current) ?? PICKER_FALLBACK}
            disabled={disabled}
            onChange={(event) => onChange(event.target.value)}
          />
        ) : null}
      </div>
    </div>
  );
}
