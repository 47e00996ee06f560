import { cx } from "@corvane/ui";
import { useId, type ReactNode } from "react";

/** The ids a row hands its control, so the control can name itself after the row. */
export interface SettingRowIds {
  labelId: string;
  descriptionId: string | undefined;
}

/** Props of `SettingRow`. */
export interface SettingRowProps {
  label: ReactNode;
  description?: ReactNode;
  children?: ReactNode | ((ids: SettingRowIds) => ReactNode);
  /** A destructive action: the label is drawn in the danger colour. */
  danger?: boolean;
  /** The control below the text instead of beside it. */
  stacked?: boolean;
  className?: string;
}

/** One setting: its label and description on one side, its control on the other. */
export function SettingRow({ label, description, children, danger = false, stacked = false, className }: SettingRowProps) {
  const id = useId();
  const labelId = `${id}-label`;
  const descriptionId = description ? `${id}-desc` : undefined;
  const control = typeof children === "function" ? children({ labelId, descriptionId }) : children;
  return (
    <div
      role="group"
      aria-labelledby={labelId}
      aria-describedby={descriptionId}
      className={cx("cr-setting-row", stacked && "cr-setting-row--stacked", danger && "cr-setting-row--danger", className)}
    >
      <div className="cr-setting-row__text">
        <div id={labelId} className="cr-setting-row__label">
          {label}
        </div>
        {description ? (
          <div id={descriptionId} className="cr-setting-row__desc">
            {description}
          </div>
        ) : null}
      </div>
      {control !== undefined && control !== null ? <div className="cr-setting-row__control">{control}</div> : null}
    </div>
  );
}
