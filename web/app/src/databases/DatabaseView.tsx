import {
  descriptionExcerpt,
  errorMessage,
  isDatabaseNote,
  orderedProperties,
  parseDatabaseDefinition,
  runDatabaseQuery,
  updateDatabaseQuery,
  saveDatabaseDefinition,
  uiStore,
  useVaultVersion,
  type DatabaseDefinition,
  type DatabaseQueryRun,
  type DatabaseViewDef,
  type ViewProps,
} from "@corvane/core";
import { Button, DropdownMenu, EmptyState, IconButton, Popover, Spinner, cx, type MenuEntry } from "@corvane/ui";
import { useEffect, useMemo, useRef, useState } from "react";
import { useUiState } from "../palette/useUiState";
import { BoardLayout } from "./BoardLayout";
import { CalendarLayout } from "./CalendarLayout";
import { createDatabaseActions } from "./databaseActions";
import { GalleryLayout } from "./GalleryLayout";
import type { LayoutProps, ViewPatch } from "./layoutProps";
import { ListLayout } from "./ListLayout";
import { PropertiesDialog } from "./PropertiesDialog";
import { TableLayout } from "./TableLayout";
import { openTemplateGallery } from "./templateGalleryState";
import { ViewControls } from "./ViewControls";
import { ViewTabs } from "./ViewTabs";

const HABIT_TRACKER_KEY = "habit-tracker";
const TRUE_TEXTS = new Set([true, "true", "yes"]);

/** Opens a note in the Markdown view, whatever view its file would otherwise get. */
export function editAsNote(app: ViewProps["app"], path: string): void {
  app.workspace.openView({ type: "markdown", state: { file: path } });
}

function NotADatabase({ app, path }: { app: ViewProps["app"]; path: string }) {
  const note = app.vault.getNote(path)!;
  const [busy, setBusy] = useState(false);
  const title = note.title || note.stem;
  return (
    <EmptyState
      className="crdb-notdb"
      icon="database"
      title={`"${title}" is not a database yet`}
      description="Turning it into a database adds a database: property to its frontmatter. The text of the note stays as it is, and the other notes in its folder become the rows."
      action={
        <div className="crdb-notdb__actions">
          <Button
            variant="primary"
            loading={busy}
            onClick={() => {
              setBusy(true);
              saveDatabaseDefinition(app.vault, parseDatabaseDefinition(note).def)
                .catch((error: unknown) => app.notices.show(`Could not turn "${title}" into a database: ${errorMessage(error)}`, { kind: "error" }))
                .finally(() => setBusy(false));
            }}
          >
            Turn into a database
          </Button>
          <Button onClick={() => editAsNote(app, path)}>Edit as note</Button>
        </div>
      }
    />
  );
}

/** The `database` view: one database note shown in the layout of its chosen view. */
export default function DatabaseView({ state, setState, app, inSidebar }: ViewProps) {
  const version = useVaultVersion(app);
  const file = typeof state.file === "string" ? state.file : "";
  const note = useMemo(() => (file === "" ? undefined : app.vault.getNote(file)), [app.vault, file, version]);
  const mobileLayout = useUiState(uiStore, (ui) => ui.mobileLayout);
  const phone = mobileLayout && !inSidebar;
  const compact = inSidebar;
  if (note === undefined || !isDatabaseNote(note)) {
    if (note === undefined && app.vault.allFiles().length === 0) {
      return (
        <div className="crdb crdb--loading">
          <Spinner />
        </div>
      );
    }
    if (note !== undefined) {
      return (
        <div className="crdb crdb--empty">
          <NotADatabase app={app} path={note.path} />
        </div>
      );
    }
    return (
      <div className="crdb crdb--empty">
        <EmptyState icon="database" title="Database not found" description={file === "" ? "No database note is selected." : `"${file}" does not exist anymore.`} />
      </div>
    );
  }
  return <DatabaseScreen key={note.path} app={app} note={note} state={state} setState={setState} version={version} compact={compact} phone={phone} />;
}

interface ScreenProps {
  readonly app: ViewProps["app"];
  readonly note: NonNullable<ReturnType<ViewProps["app"]["vault"]["getNote"]>>;
  readonly state: ViewProps["state"];
  readonly setState: ViewProps["setState"];
  readonly version: number;
  readonly compact: boolean;
  readonly phone: boolean;
}

function DatabaseScreen({ app, note, state, setState, version, compact, phone }: ScreenProps) {
  const parsed = useMemo(() => parseDatabaseDefinition(note), [note]);
  const def = parsed.def;
  const actions = useMemo(() => createDatabaseActions(app, def), [app, def]);
  const now = new Date();
  const [month, setMonth] = useState({ year: now.getFullYear(), month0: now.getMonth() });
  const viewName = typeof state.view === "string" && state.view !== "" ? state.view : def.defaultView;
  const notes = useMemo(() => app.vault.allNotes(), [app.vault, version]);
  // A change to a few notes places only their rows again; anything else queries every row.
  const lastRun = useRef<DatabaseQueryRun | null>(null);
  const result = useMemo(() => {
    const options = { year: month.year, month0: month.month0 };
    const run = lastRun.current === null ? runDatabaseQuery(def, viewName, notes, options) : updateDatabaseQuery(lastRun.current, def, viewName, notes, options);
    lastRun.current = run;
    return run.result;
  }, [def, viewName, notes, month]);
  const [description, setDescription] = useState("");
  const [propertiesFor, setPropertiesFor] = useState<{ key: string | null } | null>(null);
  const [problemsAnchor, setProblemsAnchor] = useState<HTMLElement | null>(null);

  useEffect(() => {
    let current = true;
    app.vault.readNote(note.path).then(
      ({ content }) => {
        if (current) setDescription(descriptionExcerpt(content));
      },
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [app.vault, note.path, note.mtimeMs]);

  const view = result.view;
  // Keyed by content: a definition read again (after any saved change) keeps the same list, so unchanged rows are not drawn again.
  const propertiesKey = JSON.stringify([def.properties, view.columns ?? null]);
  const properties = useMemo(() => orderedProperties(def.properties, view), [propertiesKey]);
  const save = (next: DatabaseDefinition, select?: string) => {
    void actions.saveDef(next).then((ok) => {
      if (ok && select !== undefined) setState({ view: select });
    });
  };
  const changeView = (patch: ViewPatch) => {
    const current = actions.def();
    const merged: Record<string, unknown> = { ...view };
    for (const [key, value] of Object.entries(patch)) {
      if (value === undefined) delete merged[key];
      else merged[key] = value;
    }
    save({ ...current, views: current.views.map((candidate) => (candidate.name === view.name ? (merged as unknown as DatabaseViewDef) : candidate)) });
  };
  const warnings = [...parsed.warnings, ...result.warnings];
  const habit = TRUE_TEXTS.has(note.frontmatter[HABIT_TRACKER_KEY] as never);
  const options: MenuEntry[] = [
    { id: "properties", label: "Edit properties…", icon: "properties", onSelect: () => setPropertiesFor({ key: null }) },
    { id: "note", label: "Edit as note", icon: "file-text", onSelect: () => editAsNote(app, note.path) },
    { id: "gallery", label: "Template gallery…", icon: "template", onSelect: () => openTemplateGallery(app) },
    ...(habit ? [{ id: "habits", label: "Open habit view", icon: "check-circle" as const, onSelect: () => app.workspace.openView({ type: "habits", state: { file: note.path } }) }] : []),
  ];
  const layoutProps: LayoutProps = {
    ctx: app,
    def,
    result,
    actions,
    properties,
    compact,
    phone,
    changeView,
    openProperties: (key) => setPropertiesFor({ key: key ?? null }),
    propertyMissing: parsed.warnings.includes(`View "${view.name}": a board needs a select or checkbox property to group by`) ||
      parsed.warnings.includes(`View "${view.name}": a calendar needs a date property`),
    month,
    setMonth,
  };
  const Layout = view.kind === "board" ? BoardLayout : view.kind === "gallery" ? GalleryLayout : view.kind === "calendar" ? CalendarLayout : view.kind === "list" ? ListLayout : TableLayout;
  const shownCount = result.rows.length;
  return (
    <div className={cx("crdb", compact && "is-compact", phone && "is-phone")} data-kind={view.kind} data-phone={phone ? "" : undefined}>
      <header className="crdb-head">
        <div className="crdb-head__titles">
          <h2 className="crdb-head__title">{note.title || note.stem}</h2>
          {!compact && description !== "" ? <p className="crdb-head__desc">{description}</p> : null}
        </div>
        <div className="crdb-head__actions">
          {warnings.length > 0 ? (
            <>
              <Button
                size="sm"
                variant="ghost"
                icon="warning"
                className="crdb-head__problems"
                aria-expanded={problemsAnchor !== null}
                onClick={(event) => setProblemsAnchor(problemsAnchor === null ? event.currentTarget : null)}
              >
                {`${warnings.length} ${warnings.length === 1 ? "problem" : "problems"} in the database settings`}
              </Button>
              <Popover open={problemsAnchor !== null} anchor={problemsAnchor} onClose={() => setProblemsAnchor(null)} className="crdb-pop" aria-label="Database problems">
                <h4 className="crdb-pop__title">Database problems</h4>
                <ul className="crdb-problems">
                  {warnings.map((warning, index) => (
                    <li key={index}>{warning}</li>
                  ))}
                </ul>
              </Popover>
            </>
          ) : null}
          <DropdownMenu items={options} aria-label="Database options">
            <IconButton icon="more" aria-label="Database options" />
          </DropdownMenu>
          {compact ? (
            <IconButton icon="plus" aria-label="New row" onClick={() => void actions.newRow()} />
          ) : (
            <Button size="sm" variant="primary" icon="plus" onClick={() => void actions.newRow()}>
              New
            </Button>
          )}
        </div>
      </header>
      <div className="crdb-bar">
        <ViewTabs def={def} current={view} compact={compact} select={(name) => setState({ view: name })} save={save} />
        <ViewControls def={def} view={view} compact={compact} changeView={changeView} />
      </div>
      <div className="crdb-body">
        {view.kind !== "board" && result.total > shownCount ? <p className="crdb-limit">{`Showing ${shownCount} of ${result.total} rows.`}</p> : null}
        <Layout {...layoutProps} />
      </div>
      {propertiesFor !== null ? <PropertiesDialog ctx={app} def={def} actions={actions} focusKey={propertiesFor.key} onClose={() => setPropertiesFor(null)} /> : null}
    </div>
  );
}
