import type { Command, SessionContext } from "@corvane/core";
import { openIconPicker } from "../workspace/iconPicker/openIconPicker";
import { disposeTaskIndex } from "./taskIndex";

/** The note "Set note icon" applies to: the active file when it is an indexed note. */
export function iconTargetOf(ctx: Pick<SessionContext, "vault" | "workspace">): string | null {
  const path = ctx.workspace.activeFile();
  if (path === null || !path.toLowerCase().endsWith(".md")) return null;
  return ctx.vault.getNote(path) === undefined ? null : path;
}

/**
 * Registers the planner's and the task lists' commands for an open vault;
 * answers the function that removes them and disposes the vault's task list.
 */
export function registerTaskCommands(ctx: SessionContext): () => void {
  const commands: Command[] = [
    {
      id: "planner:import-ics",
      name: "Import calendar file (.ics)",
      icon: "download",
      section: "Planner",
      source: "core",
      callback: async () => {
        const { pickIcsFile } = await import("./icsImport");
        await pickIcsFile(ctx);
      },
    },
    {
      id: "planner:set-note-icon",
      name: "Set note icon",
      icon: "sparkle",
      section: "Planner",
      source: "core",
      checkCallback: (checking) => {
        const path = iconTargetOf(ctx);
        if (path === null) return false;
        if (!checking) openIconPicker(ctx, path);
        return true;
      },
    },
    {
      id: "planner:open-calendar",
      name: "Open calendar",
      icon: "calendar",
      section: "Planner",
      source: "core",
      callback: () => ctx.workspace.openView({ type: "planner-calendar", state: {} }),
    },
    {
      id: "planner:open-today",
      name: "Open Today page",
      icon: "sun",
      section: "Planner",
      source: "core",
      callback: () => ctx.workspace.openView({ type: "planner-today", state: {} }),
    },
    {
      id: "tasks:open-inbox",
      name: "Open inbox",
      icon: "checkbox",
      section: "Tasks",
      source: "core",
      callback: () => ctx.workspace.openView({ type: "tasks", state: { mode: "inbox" } }),
    },
    {
      id: "tasks:open-upcoming",
      name: "Open upcoming tasks",
      icon: "clock",
      section: "Tasks",
      source: "core",
      callback: () => ctx.workspace.openView({ type: "tasks", state: { mode: "upcoming" } }),
    },
  ];
  const removers = commands.map((command) => ctx.commands.register(command));
  return () => {
    for (const remove of removers.reverse()) remove();
    disposeTaskIndex(ctx.vault);
  };
}
