import {
  formatDateRange,
  formatDateValue,
  formatNumberValue,
  errorMessage,
  isPriorityProperty,
  normalizeUrl,
  optionFor,
  priorityColor,
  type DatabaseProperty,
  type DateRangeValue,
  type PropertyValue,
  type SessionContext,
} from "@corvane/core";
import { openExternal } from "@corvane/shared-types";
import { Icon, cx } from "@corvane/ui";
import type { MouseEvent } from "react";

/** A coloured chip holding a text. */
export function Chip({ text, color, className }: { text: string; color?: string; className?: string }) {
  return <span className={cx("crdb-chip", `crdb-c-${color ?? "gray"}`, className)}>{text}</span>;
}

/** A priority value: a small flag and the text in the level's colour. */
export function PriorityFlag({ property, value }: { property: DatabaseProperty; value: string }) {
  return (
    <span className={cx("crdb-prio", `crdb-c-${priorityColor(property, value)}`)} data-priority={value.toLowerCase()}>
      <svg className="crdb-prio__flag" viewBox="0 0 12 12" aria-hidden="true">
        <path d="M2.5 11V1.5h6.5l-1.4 2.5 1.4 2.5H3.5" />
      </svg>
      <span className="crdb-prio__text">{value}</span>
    </span>
  );
}

const stop = (event: MouseEvent) => event.stopPropagation();

/** How one value of a row shows in tables, cards and lists. */
export function CellValue({ ctx, property, value, dbPath }: { ctx: SessionContext; property: DatabaseProperty; value: PropertyValue; dbPath: string }) {
  if (property.type === "checkbox") {
    return (
      <span className={cx("crdb-check", value === true && "is-checked")} role="img" aria-label={value === true ? "Checked" : "Not checked"}>
        {value === true ? <Icon name="check" size={12} /> : null}
      </span>
    );
  }
  if (value === null || value === undefined) return null;
  switch (property.type) {
    case "select": {
      const text = String(value);
      if (isPriorityProperty(property)) return <PriorityFlag property={property} value={text} />;
      return <Chip text={text} color={optionFor(property, text).color} />;
    }
    case "multi-select":
      return (
        <span className="crdb-chips">
          {(value as readonly string[]).map((text) => (
            <Chip key={text} text={text} color={optionFor(property, text).color} />
          ))}
        </span>
      );
    case "date":
      return <span className="crdb-date">{formatDateValue(String(value))}</span>;
    case "date-range":
      return <span className="crdb-date">{formatDateRange(value as DateRangeValue)}</span>;
    case "number":
      return <span className="crdb-num">{typeof value === "number" ? formatNumberValue(value, property.format) : String(value)}</span>;
    case "relation":
      return (
        <span className="crdb-chips">
          {(value as readonly string[]).map((target) => {
            const resolved = ctx.vault.resolveLink(dbPath, target);
            if (resolved.path === null || !resolved.exists) {
              return (
                <span key={target} className="crdb-rel is-missing" title={`${target} (not found)`}>
                  <Icon name="link" size={12} />
                  {target}
                </span>
              );
            }
            const path = resolved.path;
            return (
              <button
                key={target}
                type="button"
                className="crdb-rel"
                onClick={(event) => {
                  event.stopPropagation();
                  ctx.workspace.openFile(path, { newTab: event.ctrlKey || event.metaKey });
                }}
                onDoubleClick={stop}
              >
                <Icon name="link" size={12} />
                {target}
              </button>
            );
          })}
        </span>
      );
    case "url": {
      const text = String(value);
      const url = normalizeUrl(text);
      if (url === null) return <span>{text}</span>;
      return (
        <button
          type="button"
          className="crdb-url"
          title={`Open ${url} in the browser`}
          onClick={(event) => {
            event.stopPropagation();
            openExternal(url).catch((error: unknown) => ctx.notices.show(`Did not open "${text}": ${errorMessage(error)}`, { kind: "warning" }));
          }}
          onDoubleClick={stop}
        >
          {text}
        </button>
      );
    }
    default:
      return <span className="crdb-text">{typeof value === "string" ? value : JSON.stringify(value)}</span>;
  }
}
