import type { SessionContext } from "@corvane/core";

/** Registers "Open habits" for an open vault; answers the function that removes it. */
export function registerHabitCommands(ctx: Pick<SessionContext, "commands" | "workspace">): () => void {
  return ctx.commands.register({
    id: "habits:open",
    name: "Open habits",
    icon: "check-circle",
    section: "Tasks",
    source: "core",
    callback: () => ctx.workspace.openView({ type: "habits", state: {} }),
  });
}
