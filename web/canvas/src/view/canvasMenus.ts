import type { MenuEntry } from "@corvane/ui";
import type { CanvasControllerState } from "../canvasController";
import type { CanvasEdge } from "../canvasData";
import type { AlignMode } from "../canvasDocument";
import type { Point } from "../rectangles";
import { PRESET_COLORS } from "./colors";
import type { CanvasMenuTarget } from "./CanvasPointerInput";
import type { CanvasActions } from "./canvasActions";
import { freeSpot } from "./freeSpot";

const SEPARATOR: MenuEntry = { type: "separator" };

/** The six alignments with their labels. */
export const ALIGNMENTS: readonly { mode: AlignMode; label: string }[] = [
  { mode: "left", label: "Align left" }, { mode: "center", label: "Align horizontal centres" }, { mode: "right", label: "Align right" },
  { mode: "top", label: "Align top" }, { mode: "middle", label: "Align vertical centres" }, { mode: "bottom", label: "Align bottom" },
];

/** The arrow choices of a connection: [label, fromEnd, toEnd]. */
export const ARROW_CHOICES: readonly [string, "none" | "arrow", "none" | "arrow"][] = [
  ["Arrow at the end", "none", "arrow"], ["Arrow at the start", "arrow", "none"], ["Arrows at both ends", "arrow", "arrow"], ["No arrows", "none", "none"],
];

const capitalised = (name: string) => name[0]!.toUpperCase() + name.slice(1);

/** The colour shared by every selected node and edge, or undefined when they differ. */
export function selectionColor(state: CanvasControllerState): string | null | undefined {
  const colors = new Set<string | null>();
  for (const id of state.selectedNodes) colors.add(state.doc.getNode(id)?.color ?? null);
  for (const id of state.selectedEdges) colors.add(state.doc.getEdge(id)?.color ?? null);
  return colors.size === 1 ? [...colors][0] : undefined;
}

function colorMenu(actions: CanvasActions, state: CanvasControllerState): MenuEntry {
  const current = selectionColor(state);
  return {
    id: "color", label: "Color", icon: "palette", items: [
      { id: "color-none", label: "None", checkType: "radio", checked: current === null, onSelect: () => actions.controller.setColor(null) },
      ...PRESET_COLORS.map((preset): MenuEntry => ({
        id: `color-${preset.id}`, label: capitalised(preset.name), checkType: "radio", checked: current === preset.id,
        onSelect: () => actions.controller.setColor(preset.id),
      })),
    ],
  };
}

/** The arrow submenu entries for an edge. */
export function arrowItems(actions: CanvasActions, edge: CanvasEdge): MenuEntry[] {
  const from = edge.fromEnd ?? "none";
  const to = edge.toEnd ?? "arrow";
  return ARROW_CHOICES.map(([label, fromEnd, toEnd]) => ({
    id: `arrows-${label}`, label, checkType: "radio", checked: from === fromEnd && to === toEnd,
    onSelect: () => actions.controller.updateEdge(edge.id, { fromEnd, toEnd }),
  }));
}

/** The context menu for a node, an edge or empty space. */
export function canvasMenuEntries(actions: CanvasActions, state: CanvasControllerState, target: CanvasMenuTarget, world: Point): MenuEntry[] {
  const c = actions.controller;
  const readOnly = state.readOnly;
  if (target.kind === "edge") {
    const edge = state.doc.getEdge(target.id);
    if (edge === undefined) return [];
    if (readOnly) return [{ id: "fit", label: "Zoom to content", icon: "fit", onSelect: () => c.fitToContent() }];
    return [
      { id: "label", label: edge.label ? "Edit label" : "Add label", icon: "edit", onSelect: () => c.startEditEdge(edge.id) },
      colorMenu(actions, state),
      { id: "arrows", label: "Arrows", items: arrowItems(actions, edge) },
      { id: "reverse", label: "Reverse direction", icon: "refresh", onSelect: () => c.reverseEdge(edge.id) },
      SEPARATOR,
      { id: "delete", label: "Delete connection", icon: "trash", danger: true, onSelect: () => c.deleteSelection() },
    ];
  }
  if (target.kind === "empty") {
    const entries: MenuEntry[] = [];
    if (!readOnly) {
      entries.push(
        { id: "add-text", label: "Add text card", icon: "text", onSelect: () => c.addText(world, { edit: true }) },
        { id: "add-file", label: "Add note or file...", icon: "file-plus", onSelect: () => actions.openFilePicker(world) },
        { id: "add-link", label: "Add link card...", icon: "link", onSelect: () => actions.openLinkDialog(world) },
        { id: "add-group", label: "Add group", icon: "folder", onSelect: () => c.addGroup(world) },
        SEPARATOR,
        { id: "paste", label: "Paste", icon: "copy", shortcut: "Mod+V", onSelect: () => actions.pasteFromMenu(freeSpot(world, c.doc.nodes)) },
      );
    }
    entries.push(
      { id: "select-all", label: "Select all", shortcut: "Mod+A", onSelect: () => c.selectAll() },
      { id: "fit", label: "Zoom to fit", icon: "fit", onSelect: () => c.fitToContent() },
    );
    return entries;
  }
  const node = state.doc.getNode(target.id);
  if (node === undefined) return [];
  const entries: MenuEntry[] = [];
  if (node.type === "file" && node.file) {
    const file = node.file;
    entries.push(
      { id: "open", label: "Open", icon: "file-text", onSelect: () => actions.openPath(file) },
      { id: "open-tab", label: "Open in new tab", icon: "plus", onSelect: () => actions.openPath(file, { newTab: true }) },
      { id: "open-right", label: "Open to the right", icon: "split-right", onSelect: () => actions.openPath(file, { split: "right" }) },
      { id: "reveal", label: "Reveal in file explorer", icon: "folder-open", onSelect: () => actions.revealInExplorer(file) },
      SEPARATOR,
    );
  } else if (node.type === "link") {
    const url = node.url ?? "";
    entries.push(
      { id: "open-link", label: "Open in browser", icon: "external", onSelect: () => actions.openLink(url) },
      { id: "copy-address", label: "Copy address", icon: "copy", onSelect: () => void actions.copyText(url) },
      SEPARATOR,
    );
  }
  if (!readOnly && node.type === "text") entries.push({ id: "edit", label: "Edit", icon: "edit", onSelect: () => c.startEdit(node.id) });
  if (!readOnly && node.type === "group") entries.push({ id: "edit", label: "Edit label", icon: "edit", onSelect: () => c.startEdit(node.id) });
  entries.push({ id: "copy", label: "Copy", icon: "copy", shortcut: "Mod+C", onSelect: () => actions.copy() });
  const count = state.selectedNodes.size;
  if (!readOnly) {
    entries.push(
      { id: "cut", label: "Cut", shortcut: "Mod+X", onSelect: () => actions.cut() },
      { id: "duplicate", label: "Duplicate", shortcut: "Mod+D", onSelect: () => c.duplicateSelection() },
      SEPARATOR,
      colorMenu(actions, state),
      { id: "group", label: "Group selection", icon: "folder", onSelect: () => c.groupSelection() },
    );
    if (count >= 2) {
      entries.push({ id: "align", label: "Align", items: ALIGNMENTS.map(({ mode, label }) => ({ id: `align-${mode}`, label, onSelect: () => c.align(mode) })) });
    }
    if (count >= 3) {
      entries.push({
        id: "distribute", label: "Distribute", items: [
          { id: "distribute-h", label: "Horizontally", onSelect: () => c.distribute("horizontal") },
          { id: "distribute-v", label: "Vertically", onSelect: () => c.distribute("vertical") },
        ],
      });
    }
    entries.push(
      { id: "front", label: "Bring to front", onSelect: () => c.bringToFront() },
      { id: "back", label: "Send to back", onSelect: () => c.sendToBack() },
    );
  }
  entries.push({ id: "zoom-selection", label: "Zoom to selection", icon: "zoom-in", onSelect: () => c.fitToContent({ selectionOnly: true }) });
  if (!readOnly) {
    entries.push(SEPARATOR, {
      id: "delete", label: count > 1 ? `Delete ${count} cards` : "Delete", icon: "trash", danger: true, onSelect: () => c.deleteSelection(),
    });
  }
  return entries;
}
