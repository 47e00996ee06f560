import type { SessionContext } from "@corvane/core";

/** Registers the planner's and the task lists' commands for an open vault; answers the function that removes them. */
export function registerTaskCommands(ctx: SessionContext): () => void {
  const removers = [
    ctx.commands.register({
      id: "planner:import-ics",
      name: "Import calendar file (.ics)",
      icon: "download",
      section: "Planner",
      source: "core",
      callback: async () => {
        const { pickIcsFile } = await import("./icsImport");
        await pickIcsFile(ctx);
      },
    }),
  ];
  return () => {
    for (const remove of removers.reverse()) remove();
  };
}
