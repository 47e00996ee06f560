import {
  forwardRef,
  useId,
  type ButtonHTMLAttributes,
  type ChangeEvent,
  type InputHTMLAttributes,
  type KeyboardEvent,
  type MouseEvent,
  type ReactNode,
  type SelectHTMLAttributes,
} from "react";
import { cx } from "./cx";
import { Icon } from "./icons";
import { useControllable } from "./useControllable";

/** Field and select sizes. */
export type FieldSize = "sm" | "md" | "lg";

/** One option of `Select`; consecutive options of one `group` share an option group. */
export interface SelectOption {
  value: string;
  label: string;
  disabled?: boolean;
  group?: string;
}

/** Props of `Select`. */
export interface SelectProps extends Omit<SelectHTMLAttributes<HTMLSelectElement>, "onChange" | "size" | "value"> {
  options: readonly SelectOption[];
  value: string;
  onChange: (value: string) => void;
  size?: FieldSize;
  fullWidth?: boolean;
  wrapperClassName?: string;
}

/** The system's select control with a chevron. */
export function Select({ options, value, onChange, size = "md", fullWidth = false, wrapperClassName, disabled, className, ...rest }: SelectProps) {
  const runs: { group?: string; options: SelectOption[] }[] = [];
  for (const option of options) {
    const last = runs[runs.length - 1];
    if (last && option.group !== undefined && last.group === option.group) last.options.push(option);
    else runs.push({ group: option.group, options: [option] });
  }
  const render = (option: SelectOption) => (
    <option key={option.value} value={option.value} disabled={option.disabled}>
      {option.label}
    </option>
  );
  return (
    <span className={cx("cr-select", `cr-select--${size}`, fullWidth && "cr-select--block", disabled && "is-disabled", wrapperClassName)}>
      <select
        {...rest}
        className={cx("cr-select__native", className)}
        value={value}
        disabled={disabled}
        onChange={(event: ChangeEvent<HTMLSelectElement>) => onChange(event.target.value)}
      >
        {runs.map((run, index) =>
          run.group === undefined ? (
            run.options.map(render)
          ) : (
            <optgroup key={`group-${index}`} label={run.group}>
              {run.options.map(render)}
            </optgroup>
          ),
        )}
      </select>
      <Icon name="chevron-down" size={14} className="cr-select__chevron" />
    </span>
  );
}

/** Props of `Toggle`. */
export interface ToggleProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, "onChange"> {
  checked?: boolean;
  defaultChecked?: boolean;
  onChange?: (checked: boolean) => void;
  label?: ReactNode;
}

/** A switch: a click flips it unless the caller's click handler prevented that. */
export function Toggle({ checked, defaultChecked = false, onChange, label, disabled, className, onClick, ...rest }: ToggleProps) {
  const [on, setOn] = useControllable(checked, defaultChecked, onChange);
  return (
    <button
      {...rest}
      type="button"
      role="switch"
      aria-checked={on}
      data-checked={String(on)}
      disabled={disabled}
      className={cx("cr-toggle", className)}
      onClick={(event: MouseEvent<HTMLButtonElement>) => {
        onClick?.(event);
        if (!event.defaultPrevented) setOn(!on);
      }}
    >
      <span className="cr-toggle__track" aria-hidden="true">
        <span className="cr-toggle__thumb" />
      </span>
      {label !== undefined ? <span className="cr-toggle__label">{label}</span> : null}
    </button>
  );
}

/** Props of `Slider`. */
export interface SliderProps extends Omit<InputHTMLAttributes<HTMLInputElement>, "onChange" | "value" | "min" | "max" | "step"> {
  value: number;
  onChange: (value: number) => void;
  min?: number;
  max?: number;
  step?: number;
  showValue?: boolean;
  formatValue?: (value: number) => string;
}

/** Where `value` lies between `min` and `max`, as a percentage clamped to 0–100 (0 when max is not above min). */
export function sliderPercent(value: number, min: number, max: number): number {
  if (!(max > min)) return 0;
  return Math.min(100, Math.max(0, ((value - min) / (max - min)) * 100));
}

/** A range input whose filled part follows `--cr-slider-pct`. */
export function Slider({ value, onChange, min = 0, max = 100, step = 1, showValue = false, formatValue = String, disabled, className, ...rest }: SliderProps) {
  const text = formatValue(value);
  return (
    <span
      className={cx("cr-slider", disabled && "is-disabled", className)}
      style={{ ["--cr-slider-pct" as string]: `${sliderPercent(value, min, max)}%` }}
    >
      <input
        {...rest}
        type="range"
        className="cr-slider__input"
        min={min}
        max={max}
        step={step}
        value={value}
        disabled={disabled}
        aria-valuetext={text}
        onChange={(event) => onChange(Number(event.target.value))}
      />
      {showValue ? <span className="cr-slider__value">{text}</span> : null}
    </span>
  );
}

/** Props of `TextField`. */
export interface TextFieldProps extends Omit<InputHTMLAttributes<HTMLInputElement>, "size"> {
  label?: ReactNode;
  hideLabel?: boolean;
  description?: ReactNode;
  error?: ReactNode;
  leading?: ReactNode;
  trailing?: ReactNode;
  size?: FieldSize;
  wrapperClassName?: string;
}

/** A labelled text input with an optional description and error. */
export const TextField = forwardRef<HTMLInputElement, TextFieldProps>(function TextField(
  { label, hideLabel = false, description, error, leading, trailing, size = "md", wrapperClassName, id, disabled, className, ...rest },
  ref,
) {
  const generated = useId();
  const inputId = id ?? `cr-field-${generated.replace(/[^a-zA-Z0-9]/g, "")}`;
  const hasError = error !== undefined && error !== null && error !== false && error !== "";
  const describedBy = [rest["aria-describedby"], description ? `${inputId}-desc` : null, hasError ? `${inputId}-err` : null]
    .filter(Boolean)
    .join(" ");
  return (
    <div className={cx("cr-textfield", wrapperClassName)}>
      {label !== undefined ? (
        <label htmlFor={inputId} className={cx("cr-label", hideLabel && "cr-visually-hidden")}>
          {label}
        </label>
      ) : null}
      <div className={cx("cr-field", `cr-field--${size}`, disabled && "is-disabled")} data-invalid={hasError ? "true" : undefined}>
        {leading ? <span className="cr-field__adornment">{leading}</span> : null}
        <input
          {...rest}
          ref={ref}
          id={inputId}
          disabled={disabled}
          aria-invalid={hasError || undefined}
          aria-describedby={describedBy || undefined}
          className={cx("cr-field__input", className)}
        />
        {trailing ? <span className="cr-field__adornment">{trailing}</span> : null}
      </div>
      {description ? (
        <p id={`${inputId}-desc`} className="cr-field__hint">
          {description}
        </p>
      ) : null}
      {hasError ? (
        <p id={`${inputId}-err`} className="cr-field__error" role="alert">
          {error}
        </p>
      ) : null}
    </div>
  );
});

/** Props of `SearchField`. */
export interface SearchFieldProps extends Omit<TextFieldProps, "value" | "onKeyDown" | "label"> {
  value: string;
  onValueChange: (value: string) => void;
  onClear?: () => void;
  onKeyDown?: (event: KeyboardEvent<HTMLInputElement>) => void;
  "aria-label"?: string;
}

/** A search input with a clear button; Escape empties a non-empty value. */
export const SearchField = forwardRef<HTMLInputElement, SearchFieldProps>(function SearchField(
  { value, onValueChange, onClear, trailing, placeholder = "Search", "aria-label": ariaLabel = "Search", onKeyDown, ...rest },
  ref,
) {
  const clear = () => {
    onValueChange("");
    onClear?.();
  };
  return (
    <TextField
      {...rest}
      ref={ref}
      type="search"
      value={value}
      placeholder={placeholder}
      aria-label={ariaLabel}
      autoComplete="off"
      autoCorrect="off"
      spellCheck={false}
      leading={<Icon name="search" size={14} />}
      trailing={
        value !== "" || trailing ? (
          <>
            {value !== "" ? (
              <button type="button" className="cr-field__clear" aria-label="Clear search" onClick={clear}>
                <Icon name="x" size={12} />
              </button>
            ) : null}
            {trailing}
          </>
        ) : undefined
      }
      onChange={(event) => onValueChange(event.target.value)}
      onKeyDown={(event) => {
        onKeyDown?.(event);
        if (event.defaultPrevented) return;
        if (event.key === "Escape" && value !== "") {
          event.preventDefault();
          event.stopPropagation();
          clear();
        }
      }}
    />
  );
});
