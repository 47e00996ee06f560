import type { EditorView } from "@codemirror/view";
import type { PropertyType } from "@corvane/markdown";
import { DropdownMenu, Icon, IconButton, type MenuEntry } from "@corvane/ui";
import { useCallback, useEffect, useId, useMemo, useRef, useState, type KeyboardEvent } from "react";
import type { NoteDocumentModel } from "../document";
import { editorTextOf, replaceEditorText } from "./editorReplacement";
import { linkValueTarget } from "./linkValueTarget";
import { PropertyValueEditor } from "./PropertyValueEditor";
import { addProperty, renameProperty, setProperty } from "./propertyEdits";
import { invalidYamlBanner, readProperties, type PropertiesReading, type PropertyRow } from "./propertyRows";
import { convertPropertyValue, PROPERTY_TYPES, propertyTypeInfo } from "./propertyTypes";

/** What the panel needs of the session. */
export interface PropertiesPanelContext {
  readonly vault: {
    allPropertyKeys(): readonly { key: string; type: string; count: number }[];
    allTags(): readonly { tag: string }[];
    resolveLink(fromPath: string, target: string): { path: string | null; exists: boolean };
  };
  readonly workspace: { openFile(path: string): void };
  readonly notices: { show(message: string, options?: { kind?: "info" | "success" | "warning" | "error" }): unknown };
}

/** Props of `PropertiesPanel`. */
export interface PropertiesPanelProps {
  readonly ctx: PropertiesPanelContext;
  readonly model: NoteDocumentModel;
  readonly path: string;
  readonly getView: () => EditorView | null;
  /** Hides the panel for this pane and shows the frontmatter in the editor. */
  readonly onEditAsSource: () => void;
  readonly readOnly: boolean;
}

/** The local-storage key of the panel's collapsed flag, one for all notes. */
export const COLLAPSED_KEY = "corvane:properties-collapsed";
/** The panel re-reads the note this long after its text last changed. */
export const PROPERTIES_REREAD_MS = 90;
/** Most tag names suggested in a tags row. */
const TAG_SUGGESTION_LIMIT = 200;

function readCollapsed(): boolean {
  try {
    return window.localStorage.getItem(COLLAPSED_KEY) === "1";
  } catch {
    return false;
  }
}

function writeCollapsed(collapsed: boolean): void {
  try {
    window.localStorage.setItem(COLLAPSED_KEY, collapsed ? "1" : "0");
  } catch {
    // A page without storage keeps the flag for this page only.
  }
}

function vaultTypesOf(ctx: PropertiesPanelContext): Map<string, PropertyType> {
  return new Map(ctx.vault.allPropertyKeys().map((summary) => [summary.key, summary.type as PropertyType]));
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/** The panel above the editor that edits the note's frontmatter as typed properties. */
export function PropertiesPanel({ ctx, model, path, getView, onEditAsSource, readOnly }: PropertiesPanelProps) {
  const choices = useRef(new Map<string, PropertyType>());
  const [vaultTypes, setVaultTypes] = useState(() => vaultTypesOf(ctx));
  const [reading, setReading] = useState<PropertiesReading>(() => readProperties(model.serialize(), choices.current, vaultTypes));
  const [collapsed, setCollapsed] = useState(readCollapsed);
  const [adding, setAdding] = useState(false);
  const bodyId = useId();
  const keysId = useId();

  const reread = useCallback(
    (force: boolean) => {
      const next = readProperties(model.serialize(), choices.current, vaultTypes);
      setReading((previous) => (!force && previous.signature === next.signature && previous.error === next.error ? previous : next));
    },
    [model, vaultTypes],
  );

  useEffect(() => {
    reread(true);
    let timer: ReturnType<typeof setTimeout> | null = null;
    const off = model.onTextChange(() => {
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = null;
        reread(false);
      }, PROPERTIES_REREAD_MS);
    });
    return () => {
      off();
      if (timer !== null) clearTimeout(timer);
    };
  }, [model, reread]);

  /** Computes the new text from the editor's text and applies it as one edit. */
  const apply = (change: (text: string) => string | null): boolean => {
    const view = getView();
    if (view === null) return false;
    const text = editorTextOf(view);
    let next: string | null;
    try {
      next = change(text);
    } catch (error) {
      ctx.notices.show(errorText(error), { kind: "error" });
      return false;
    }
    if (next === null) return false;
    replaceEditorText(view, next);
    reread(true);
    return true;
  };

  const disabled = readOnly || reading.error !== null;

  const setValue = (key: string, value: unknown) => apply((text) => setProperty(text, key, value));
  const setType = (row: PropertyRow, type: PropertyType) => {
    choices.current.set(row.key, type);
    if (!apply((text) => setProperty(text, row.key, convertPropertyValue(row.value, type)))) reread(true);
  };
  const remove = (key: string) => {
    choices.current.delete(key);
    apply((text) => setProperty(text, key, undefined));
  };
  const rename = (oldKey: string, newKey: string): boolean => {
    const trimmed = newKey.trim();
    if (trimmed === "" || trimmed === oldKey) return false;
    const chosen = choices.current.get(oldKey);
    const renamed = apply((text) => renameProperty(text, oldKey, trimmed));
    if (renamed && chosen !== undefined) {
      choices.current.delete(oldKey);
      choices.current.set(trimmed, chosen);
      reread(true);
    }
    return renamed;
  };
  const add = (name: string) => {
    setAdding(false);
    const key = name.trim();
    if (key === "") return;
    if (reading.rows.some((row) => row.key === key)) {
      ctx.notices.show(`A property named "${key}" already exists.`, { kind: "warning" });
      return;
    }
    const types = vaultTypesOf(ctx);
    setVaultTypes(types);
    let chosen: PropertyType | null = null;
    apply((text) => {
      const added = addProperty(text, key, types);
      if (added === null) return null;
      chosen = added.type;
      choices.current.set(key, added.type);
      return added.text;
    });
    if (chosen !== null) reread(true);
  };
  const openLink = (value: string) => {
    const target = linkValueTarget(value);
    if (target === null) return;
    const resolved = ctx.vault.resolveLink(path, target);
    if (resolved.exists && resolved.path !== null) ctx.workspace.openFile(resolved.path);
  };

  const tagNames = useMemo(() => ctx.vault.allTags().slice(0, TAG_SUGGESTION_LIMIT).map((entry) => entry.tag.replace(/^#/, "")), [ctx, reading]);
  const keySuggestions = useMemo(() => (adding ? ctx.vault.allPropertyKeys() : []), [ctx, adding]);

  const flip = () => {
    setCollapsed((was) => {
      writeCollapsed(!was);
      return !was;
    });
  };

  return (
    <section className="cr-props" aria-label="Properties">
      <button type="button" className="cr-props-head" aria-expanded={!collapsed} aria-controls={bodyId} onClick={flip}>
        <Icon name={collapsed ? "chevron-right" : "chevron-down"} size={14} />
        <span>Properties</span>
        {reading.rows.length > 0 ? <span className="cr-props-count">{reading.rows.length}</span> : null}
      </button>
      {collapsed ? null : (
        <div className="cr-props-body" id={bodyId}>
          {reading.error !== null ? (
            <div className="cr-banner cr-banner-warning cr-props-error" role="alert">
              <div className="cr-banner-text">{invalidYamlBanner(reading.error)}</div>
              <div className="cr-banner-actions">
                <button type="button" className="cr-banner-link" onClick={onEditAsSource}>
                  Edit as source
                </button>
              </div>
            </div>
          ) : (
            <>
              <ul className="cr-props-list">
                {reading.rows.map((row) => (
                  <PropertyRowView
                    key={row.key}
                    row={row}
                    disabled={disabled}
                    tagNames={tagNames}
                    onType={(type) => setType(row, type)}
                    onRename={(next) => rename(row.key, next)}
                    onValue={(value) => setValue(row.key, value)}
                    onDelete={() => remove(row.key)}
                    onOpenLink={openLink}
                  />
                ))}
                {adding ? (
                  <li className="cr-prop-row cr-prop-new">
                    <NewPropertyInput listId={keysId} onDone={add} onCancel={() => setAdding(false)} />
                    <datalist id={keysId}>
                      {keySuggestions.map((summary) => (
                        <option key={summary.key} value={summary.key} label={propertyTypeInfo(summary.type as PropertyType).label} />
                      ))}
                    </datalist>
                  </li>
                ) : null}
              </ul>
              {readOnly ? null : (
                <button type="button" className="cr-props-add" disabled={disabled} onClick={() => setAdding(true)}>
                  <Icon name="plus" size={14} /> Add property
                </button>
              )}
            </>
          )}
        </div>
      )}
    </section>
  );
}

function NewPropertyInput({ listId, onDone, onCancel }: { listId: string; onDone: (name: string) => void; onCancel: () => void }) {
  const cancelled = useRef(false);
  return (
    <input
      className="cr-prop-key"
      autoFocus
      placeholder="Property name"
      aria-label="New property name"
      list={listId}
      onKeyDown={(event: KeyboardEvent<HTMLInputElement>) => {
        if (event.key === "Enter") {
          event.preventDefault();
          event.currentTarget.blur();
        } else if (event.key === "Escape") {
          event.preventDefault();
          cancelled.current = true;
          onCancel();
        }
      }}
      onBlur={(event) => {
        if (!cancelled.current) onDone(event.currentTarget.value);
      }}
    />
  );
}

interface PropertyRowViewProps {
  readonly row: PropertyRow;
  readonly disabled: boolean;
  readonly tagNames: readonly string[];
  onType(type: PropertyType): void;
  /** Answers whether the key was renamed; a refused rename gives the field its key back. */
  onRename(key: string): boolean;
  onValue(value: unknown): void;
  onDelete(): void;
  onOpenLink(value: string): void;
}

function PropertyRowView({ row, disabled, tagNames, onType, onRename, onValue, onDelete, onOpenLink }: PropertyRowViewProps) {
  const info = propertyTypeInfo(row.type);
  const [keyText, setKeyText] = useState(row.key);
  useEffect(() => setKeyText(row.key), [row.key]);
  const typeItems: MenuEntry[] = PROPERTY_TYPES.filter((entry) => entry.type !== "unknown").map((entry) => ({
    id: entry.type,
    label: entry.label,
    icon: entry.icon,
    checkType: "radio",
    checked: entry.type === row.type,
    onSelect: () => onType(entry.type),
  }));
  const typeButtonDisabled = disabled || row.type === "unknown";
  const typeButton = (
    <IconButton icon={info.icon} size="sm" variant="ghost" className="cr-prop-type" aria-label={"Type: " + info.label} disabled={typeButtonDisabled} tooltip={false} />
  );
  return (
    <li className="cr-prop-row">
      {typeButtonDisabled ? (
        typeButton
      ) : (
        <DropdownMenu items={typeItems} aria-label={"Property type for " + row.key}>
          {typeButton}
        </DropdownMenu>
      )}
      <input
        className="cr-prop-key"
        aria-label="Property name"
        value={keyText}
        disabled={disabled}
        spellCheck={false}
        onChange={(event) => setKeyText(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === "Enter") {
            event.preventDefault();
            event.currentTarget.blur();
          } else if (event.key === "Escape") {
            event.preventDefault();
            setKeyText(row.key);
          }
        }}
        onBlur={() => {
          if (keyText.trim() === row.key || keyText.trim() === "" || !onRename(keyText)) setKeyText(row.key);
        }}
      />
      <div className="cr-prop-value">
        <PropertyValueEditor
          propertyKey={row.key}
          value={row.value}
          type={row.type}
          disabled={disabled}
          onChange={onValue}
          onOpenLink={onOpenLink}
          suggestions={row.type === "tags" ? tagNames : []}
        />
      </div>
      <IconButton icon="trash" size="sm" variant="ghost" className="cr-prop-delete" aria-label={"Delete property " + row.key} disabled={disabled} tooltip={false} onClick={onDelete} />
    </li>
  );
}
