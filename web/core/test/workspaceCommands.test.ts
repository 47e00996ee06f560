import { MemoryVaultFs } from "@corvane/shared-types";
import { describe, expect, it, vi } from "vitest";
import {
  WORKSPACES_FILE,
  commandFailureText,
  createCommandRegistry,
  createModalDialogs,
  createSettingsStore,
  createUiStore,
  createWorkspaceStore,
  leavesIn,
  openLayoutStore,
  registerWorkspaceCommands,
} from "../src/index";

async function setup() {
  const fs = new MemoryVaultFs();
  const notices: string[] = [];
  const show = (message: string) => void notices.push(message);
  const commands = createCommandRegistry({ settings: createSettingsStore(), platform: { modKey: "Ctrl" }, onError: (id, error) => show(commandFailureText(id, error)) });
  const workspace = createWorkspaceStore();
  const layouts = await openLayoutStore(fs, workspace);
  const ui = createUiStore();
  const dialogs = createModalDialogs(ui);
  const remove = registerWorkspaceCommands({ workspace, layouts, commands, notices: { show }, dialogs, ui });
  return { fs, notices, commands, workspace, layouts, ui, remove };
}

const tick = () => new Promise((done) => setTimeout(done, 0));

describe("workspace commands", () => {
  it("are registered in order; load-layout appears once a layout is saved; a cancelled save writes nothing", async () => {
    const { commands, ui, fs, layouts, remove } = await setup();
    expect(commands.list({ includeUnavailable: true })[0].id).toBe("workspace:new-tab");
    expect(commands.list().map((command) => command.id)).not.toContain("workspace:load-layout");

    void commands.run("workspace:save-layout");
    await tick();
    const prompt = ui.getState().dialogs[0];
    expect(prompt.kind).toBe("prompt");
    expect(prompt.kind === "prompt" && prompt.opts.validate?.("  ")).toBe("Enter a name");
    prompt.resolve(null as never);
    await tick();
    expect(await fs.stat(WORKSPACES_FILE)).toBeNull();

    await layouts.save("Writing");
    expect(commands.list().map((command) => command.id)).toContain("workspace:load-layout");
    remove();
    expect(commands.list({ includeUnavailable: true })).toEqual([]);
  });

  it("tab commands change the layout; a failing action started from checkCallback shows its notice", async () => {
    const { commands, workspace, notices } = await setup();
    workspace.openFile("a.md");
    await commands.run("workspace:new-tab");
    expect(leavesIn(workspace.getState(), "main").map((leaf) => leaf.view.type)).toEqual(["markdown", "empty"]);
    await commands.run("workspace:previous-tab");
    expect(workspace.activeFile()).toBe("a.md");
    await commands.run("workspace:close-tab");
    await tick();
    expect(leavesIn(workspace.getState(), "main")).toHaveLength(1);

    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    workspace.revealInExplorer = () => {
      throw new Error("explorer gone");
    };
    workspace.openFile("b.md");
    expect(await commands.run("file-explorer:reveal-active-file")).toBe(true);
    await tick();
    expect(notices).toEqual(['Command "file-explorer:reveal-active-file" failed: explorer gone']);
    warn.mockRestore();
  });
});
