import { PanelMessage, SectionHeader, VirtualList, openAt, useActiveFile, useRowHeight, useVaultVersion, type ViewProps } from "@corvane/core";
import { parentPath, stemName, type FileCategory } from "@corvane/shared-types";
import { Button, Icon, Tooltip, type IconName } from "@corvane/ui";
import { checkUserPath, isHiddenPath } from "@corvane/vault-engine";
import { useMemo, useState, type MouseEvent } from "react";
import { groupOutgoingLinks, type ResolvedOutgoingRow, type UnresolvedOutgoingRow } from "./outgoingRows";
import "./backlinks.css";

/** Why a link into a hidden place or above the vault gets no note. */
const HIDDEN_TARGET_MESSAGE = "This location is outside the vault, reserved or hidden";
/** The middle mouse button. */
const MIDDLE_BUTTON = 1;

const CATEGORY_ICONS: ReadonlyMap<FileCategory, IconName> = new Map<FileCategory, IconName>([
  ["note", "file-text"],
  ["canvas", "canvas"],
  ["image", "image"],
  ["audio", "audio"],
  ["video", "video"],
  ["pdf", "pdf"],
]);

/** One row of the panel's list: a section header or a link row of that section. */
type OutgoingListRow =
  | { readonly kind: "section"; readonly key: string; readonly section: "links" | "unresolved" }
  | { readonly kind: "resolved"; readonly key: string; readonly row: ResolvedOutgoingRow }
  | { readonly kind: "unresolved"; readonly key: string; readonly row: UnresolvedOutgoingRow };

const outgoingRowKey = (row: OutgoingListRow) => (row.kind === "section" ? row.key : `${row.kind[0]}:${row.key}`);

/** The path a note for an unresolved link is created at: the engine's suggestion, else the label plus ".md". */
export function outgoingCreatePath(row: Pick<UnresolvedOutgoingRow, "createPath" | "label">): string {
  return row.createPath ?? row.label + ".md";
}

/** The outgoing-links panel: every link of the active note, resolved and unresolved. */
export function OutgoingLinksView({ app }: ViewProps) {
  const version = useVaultVersion(app);
  const path = useActiveFile(app);
  const rowHeight = useRowHeight();
  const [linksOpen, setLinksOpen] = useState(true);
  const [unresolvedOpen, setUnresolvedOpen] = useState(true);
  const [creating, setCreating] = useState<ReadonlySet<string>>(() => new Set());
  // The index version is what changes the links.
  const groups = useMemo(() => groupOutgoingLinks(path !== null ? app.vault.getOutgoingLinks(path) : []), [app.vault, path, version]);

  if (path === null) {
    return (
      <div className="crp-panel crp-link">
        <PanelMessage icon="outgoing-link" title="No active note" description="Open a note to see the links it contains." />
      </div>
    );
  }
  if (groups.resolved.length === 0 && groups.unresolved.length === 0) {
    return (
      <div className="crp-panel crp-link">
        <PanelMessage icon="outgoing-link" title="No outgoing links" description="Links you add to this note with [[double brackets]] show up here." />
      </div>
    );
  }

  const create = async (row: UnresolvedOutgoingRow) => {
    const target = outgoingCreatePath(row);
    setCreating((current) => new Set(current).add(row.key));
    try {
      // A link into a hidden place or above the vault (".corvane/x", "../x") is refused rather than
      // created somewhere else under a changed name; the engine's gate checks the path itself.
      if (isHiddenPath(row.label)) throw new Error(HIDDEN_TARGET_MESSAGE);
      const checked = checkUserPath(target);
      const note = await app.vault.createNote({ folder: parentPath(checked), name: stemName(checked) });
      app.notices.show(`Created “${note.title}”`, { kind: "success" });
      app.workspace.openFile(note.path);
    } catch (error) {
      app.notices.show(`Could not create “${row.label}”: ${error instanceof Error ? error.message : String(error)}`, { kind: "error" });
    } finally {
      setCreating((current) => {
        const next = new Set(current);
        next.delete(row.key);
        return next;
      });
    }
  };
  const open = (target: string, heading: string | undefined, event: MouseEvent) => openAt(app, target, heading !== undefined ? { heading } : {}, event);

  const rows: OutgoingListRow[] = [{ kind: "section", key: "s:links", section: "links" }];
  if (linksOpen) for (const row of groups.resolved) rows.push({ kind: "resolved", key: row.key, row });
  if (groups.unresolved.length > 0) {
    rows.push({ kind: "section", key: "s:unresolved", section: "unresolved" });
    if (unresolvedOpen) for (const row of groups.unresolved) rows.push({ kind: "unresolved", key: row.key, row });
  }

  const renderRow = (item: OutgoingListRow) => {
    if (item.kind === "section") {
      const links = item.section === "links";
      return (
        <SectionHeader
          label={links ? "Links" : "Unresolved links"}
          count={links ? groups.resolved.length : groups.unresolved.length}
          open={links ? linksOpen : unresolvedOpen}
          onToggle={() => (links ? setLinksOpen(!linksOpen) : setUnresolvedOpen(!unresolvedOpen))}
        />
      );
    }
    if (item.kind === "resolved") {
      const row = item.row;
      return (
        <button
          type="button"
          className="crp-link__mention crp-link__out-row"
          data-section="links"
          title={row.path}
          onClick={(event) => open(row.path, row.heading, event)}
          onAuxClick={(event) => event.button === MIDDLE_BUTTON && open(row.path, row.heading, event)}
        >
          <Icon name={(row.category && CATEGORY_ICONS.get(row.category)) ?? "file"} size={14} className="crp-link__file-icon" />
          <span className="crp-link__file-title">
            {row.label}
            <span className="crp-link__out-sub">{row.subpath}</span>
          </span>
          {row.folder !== "" ? <span className="crp-link__out-meta">{row.folder}</span> : null}
          {row.embed ? <span className="crp-link__out-embed">Embed</span> : null}
          {row.count > 1 ? (
            <Tooltip content={`${row.count} links to this note`}>
              <span className="crp-count">×{row.count}</span>
            </Tooltip>
          ) : null}
        </button>
      );
    }
    const row = item.row;
    return (
      <div className="crp-link__out-row crp-link__unlinked" data-section="unresolved">
        <span className="crp-link__mention" title="This note does not exist yet">
          <Icon name="unlink" size={14} className="crp-link__file-icon" />
          <span className="crp-link__file-title">
            {row.label}
            <span className="crp-link__out-sub">{row.subpath}</span>
          </span>
          {row.embed ? <span className="crp-link__out-embed">Embed</span> : null}
          {row.count > 1 ? <span className="crp-count">×{row.count}</span> : null}
        </span>
        <Button size="sm" variant="secondary" icon="file-plus" loading={creating.has(row.key)} aria-label={`Create ${row.label}`} onClick={() => void create(row)}>
          Create
        </Button>
      </div>
    );
  };

  return (
    <div className="crp-panel crp-link" data-testid="outgoing-links-panel">
      <VirtualList className="crp-link__list crp-link__out" aria-label="Outgoing links" items={rows} getKey={outgoingRowKey} rowHeight={() => rowHeight} renderRow={renderRow} />
    </div>
  );
}
