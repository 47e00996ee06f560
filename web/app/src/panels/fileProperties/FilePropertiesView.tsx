import { PanelMessage, SectionHeader, useActiveFile, useVaultVersion, type ViewProps } from "@corvane/core";
import { inferPropertyType } from "@corvane/markdown";
import { stemName } from "@corvane/shared-types";
import { DropdownMenu, Icon, IconButton, SearchField, Tooltip } from "@corvane/ui";
import type { NoteRecord } from "@corvane/vault-engine";
import { useId, useMemo, useState, type ReactNode } from "react";
import { countLabel, formatByteSize, formatDateTime } from "./formats";
import { listedPropertyKeys, propertyDisplay, propertySearchQuery, type PropertySort } from "./propertyDisplay";
import { PROPERTY_TYPE_ICONS, PROPERTY_TYPE_LABELS, propertyTypeOf } from "./propertyTypes";
import "./fileProperties.css";

const NUMBER_FORMAT = new Intl.NumberFormat();

function Fact({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="fp-fact">
      <dt className="fp-fact__label">{label}</dt>
      <dd className="fp-fact__value">{children}</dd>
    </div>
  );
}

function Pills({ items, prefix = "" }: { items: readonly string[]; prefix?: string }) {
  return (
    <span className="fp-pills">
      {items.map((item, index) => (
        <span key={index} className="crp-pill">
          {prefix + item}
        </span>
      ))}
    </span>
  );
}

function NoteFacts({ note, backlinks }: { note: NoteRecord; backlinks: number }) {
  const outgoing = note.links.filter((link) => !link.external).length;
  const keys = Object.keys(note.frontmatter).filter((key) => key !== "");
  return (
    <>
      <dl className="fp-facts">
        <Fact label="Path">{note.path}</Fact>
        <Fact label="Created">{formatDateTime(note.createdMs)}</Fact>
        <Fact label="Modified">{formatDateTime(note.mtimeMs)}</Fact>
        <Fact label="Size">{formatByteSize(note.size)}</Fact>
        <Fact label="Words">
          {NUMBER_FORMAT.format(note.wordCount)} · {countLabel(note.charCount, "character")}
        </Fact>
        <Fact label="Links">
          {countLabel(outgoing, "outgoing link")} · {countLabel(backlinks, "backlink")}
        </Fact>
        {note.taskTotal > 0 ? <Fact label="Tasks">{`${note.taskDone} of ${note.taskTotal} done`}</Fact> : null}
        <Fact label="Headings">{note.headings.length}</Fact>
        {note.tags.length > 0 ? (
          <Fact label="Tags">
            <Pills items={note.tags} prefix="#" />
          </Fact>
        ) : null}
        {note.aliases.length > 0 ? (
          <Fact label="Aliases">
            <Pills items={note.aliases} />
          </Fact>
        ) : null}
      </dl>
      {keys.length === 0 ? (
        <p className="crp-hint fp-hint">This note has no properties. Add them in the note’s Properties block.</p>
      ) : (
        <dl className="fp-props" aria-label="Properties">
          {keys.map((key) => {
            const value = Object.prototype.hasOwnProperty.call(note.frontmatter, key) ? note.frontmatter[key] : undefined;
            const type = inferPropertyType(key, value);
            const display = propertyDisplay(value);
            return (
              <div key={key} className="fp-prop">
                <dt className="fp-prop__key" title={`${key} (${PROPERTY_TYPE_LABELS[type]})`}>
                  <Icon name={PROPERTY_TYPE_ICONS[type]} size={14} />
                  <span>{key}</span>
                </dt>
                <dd className="fp-prop__value">{display.kind === "pills" ? <Pills items={display.items} /> : display.text}</dd>
              </div>
            );
          })}
        </dl>
      )}
    </>
  );
}

/** The properties panel: facts and frontmatter of the active file, and every property key of the vault. */
export function FilePropertiesView({ app, state, setState }: ViewProps) {
  const version = useVaultVersion(app);
  const path = useActiveFile(app);
  const sort: PropertySort = state.sort === "name" ? "name" : "count";
  const [noteOpen, setNoteOpen] = useState(true);
  const [keysOpen, setKeysOpen] = useState(true);
  const [filter, setFilter] = useState("");
  const noteId = useId();
  const keysId = useId();

  // The index version is what changes the records.
  const { note, entry, backlinks, keys } = useMemo(() => {
    const record = path !== null ? (app.vault.getNote(path) ?? null) : null;
    return {
      note: record,
      entry: path !== null ? (app.vault.getEntry(path) ?? null) : null,
      backlinks: record ? app.vault.getBacklinks(record.path).length : 0,
      keys: app.vault.allPropertyKeys(),
    };
  }, [app.vault, path, version]);
  const listed = useMemo(() => listedPropertyKeys(keys, filter, sort), [keys, filter, sort]);

  const searchKey = (key: string) => app.workspace.openView({ type: "search", state: { query: propertySearchQuery(key) } }, { side: "left" });

  return (
    <div className="crp-panel fp" data-testid="file-properties-panel">
      <div className="crp-scroll">
        <section className="crp-section">
          <SectionHeader label={path !== null ? stemName(path) : "This note"} open={noteOpen} onToggle={() => setNoteOpen(!noteOpen)} controls={noteId} />
          {noteOpen ? (
            <div id={noteId} className="fp-section__body">
              {note ? (
                <NoteFacts note={note} backlinks={backlinks} />
              ) : entry ? (
                <dl className="fp-facts">
                  <Fact label="Path">{entry.path}</Fact>
                  <Fact label="Modified">{formatDateTime(entry.mtimeMs)}</Fact>
                  <Fact label="Size">{formatByteSize(entry.size)}</Fact>
                </dl>
              ) : (
                <PanelMessage icon="properties" title="No active note" description="Open a note to see its properties." />
              )}
            </div>
          ) : null}
        </section>
        <section className="crp-section">
          <SectionHeader
            label="All properties"
            count={keys.length}
            open={keysOpen}
            onToggle={() => setKeysOpen(!keysOpen)}
            controls={keysId}
            actions={
              <DropdownMenu
                aria-label="Sort properties"
                items={[
                  { id: "count", label: "Most used first", checkType: "radio", checked: sort === "count", onSelect: () => setState({ sort: "count" }) },
                  { id: "name", label: "Name (A to Z)", checkType: "radio", checked: sort === "name", onSelect: () => setState({ sort: "name" }) },
                ]}
              >
                <IconButton icon="sort" size="sm" aria-label="Sort properties" />
              </DropdownMenu>
            }
          />
          {keysOpen ? (
            <div id={keysId} className="fp-section__body">
              {keys.length === 0 ? (
                <p className="crp-hint fp-hint">No note in this vault has properties yet.</p>
              ) : (
                <>
                  <div className="fp-filter">
                    <SearchField size="sm" value={filter} onValueChange={setFilter} placeholder="Filter properties" aria-label="Filter properties" />
                  </div>
                  {listed.length === 0 ? (
                    <p className="crp-hint fp-hint">{`No property matches “${filter}”.`}</p>
                  ) : (
                    <ul className="crp-list fp-keys">
                      {listed.map((entry) => {
                        const type = propertyTypeOf(entry.type);
                        return (
                          <li key={entry.key}>
                            <Tooltip content={`Search notes that have “${entry.key}”`}>
                              <button type="button" className="fp-key" onClick={() => searchKey(entry.key)}>
                                <Icon name={PROPERTY_TYPE_ICONS[type]} size={14} className="fp-key__icon" />
                                <span className="fp-key__name">{entry.key}</span>
                                <span className="fp-key__type">{PROPERTY_TYPE_LABELS[type]}</span>
                                <span className="crp-count" aria-label={`${entry.count} notes`}>
                                  {entry.count}
                                </span>
                              </button>
                            </Tooltip>
                          </li>
                        );
                      })}
                    </ul>
                  )}
                </>
              )}
            </div>
          ) : null}
        </section>
      </div>
    </div>
  );
}
