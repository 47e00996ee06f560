import { createWorkspaceStore } from "@corvane/core";
import { MemoryVaultFs, VaultError } from "@corvane/shared-types";
import { createVaultEngine, type LinkSuggestion, type VaultEngine } from "@corvane/vault-engine";
import { afterEach, describe, expect, it, vi } from "vitest";
import { createNoteFromQuery } from "../src/palette/createNoteFromQuery";
import { createNoteHere } from "../src/palette/createNoteHere";
import { defaultNewNoteFolder } from "../src/newNote/defaultNewNoteFolder";
import { parseNewNoteQuery } from "../src/palette/parseNewNoteQuery";
import { rowsInView, switcherRows, type SwitcherRow } from "../src/palette/switcherRows";

describe("parseNewNoteQuery", () => {
  it.each([
    ["Projects/Plan.md", ["Projects"], "Plan"],
    [" Projects \\ Sub / Plan ", ["Projects", "Sub"], "Plan"],
    ["x.MD", [], "x"],
    ["/", [], ""],
    ["..", [], ""],
    ["a/../b", ["a"], "b"],
    ["../../etc/passwd", ["etc"], "passwd"],
    [".corvane/x", ["corvane"], "x"],
    ['<>:"|?*', [], ""],
    ['re<po>rt: "q1"?', [], "re po rt q1"],
    ["#^[]", [], ""],
    ["Ideas #1/Idea [draft]", ["Ideas 1"], "Idea draft"],
    ["con/aux", ["_con"], "_aux"],
  ])("%j → %j %j", (query, folderParts, name) => {
    expect(parseNewNoteQuery(query)).toEqual({ folderParts, name });
  });

  it("cuts a 10,000-character name to a safe length", () => {
    const { folderParts, name } = parseNewNoteQuery("n".repeat(10_000));
    expect(folderParts).toEqual([]);
    expect(name).toBe("n".repeat(180));
  });
});

const suggestion = (kind: LinkSuggestion["kind"], path: string, title: string, detail?: string): LinkSuggestion => ({
  kind, path, title, detail, insertText: title, score: 1, matchRanges: [[0, 2]],
});

describe("switcherRows", () => {
  it("shows results with their secondary text and icon, and a create row only for a new title", () => {
    const results = [suggestion("note", "Projects/Plan.md", "Plan", "Projects/"), suggestion("alias", "Projects/Plan.md", "Roadmap", "→ Plan"), suggestion("file", "img/cat.png", "cat.png", "img/")];
    const rows = switcherRows(results, " pl ");
    expect(rows.map((row) => [row.id, row.label, row.secondary, row.icon])).toEqual([
      ["Projects/Plan.md", "Plan", "Projects/", "file-text"],
      ["Projects/Plan.md", "Roadmap", "Alias of Projects/Plan.md", "file-text"],
      ["img/cat.png", "cat.png", "img/", "file"],
      ["\u0000create", 'Create "pl"', undefined, "file-plus"],
    ]);
    expect(rows[0]!.highlight).toEqual([[0, 2]]);
    expect(switcherRows(results, "PLAN").map((row) => row.kind)).toEqual(["open", "open", "open"]);
    expect(switcherRows([], "  ")).toEqual([]);
  });
});

describe("the rows a keystroke draws at once", () => {
  const row = (id: string, secondary?: string): SwitcherRow => ({ kind: "open", id, path: id, label: id, ...(secondary ? { secondary } : {}) });

  it("counts the rows that can be seen by their kind's least height", () => {
    const heights = { oneLine: 30, twoLines: 50 };
    const twoLines = Array.from({ length: 40 }, (_, n) => row(`n${n}`, "Folder/"));
    const oneLine = Array.from({ length: 40 }, (_, n) => row(`n${n}`));
    expect(rowsInView(twoLines, heights, 380)).toBe(8);
    expect(rowsInView(oneLine, heights, 380)).toBe(13);
    expect(rowsInView([...oneLine.slice(0, 2), ...twoLines], heights, 380)).toBe(9);
    expect(rowsInView(twoLines.slice(0, 5), heights, 380)).toBe(5);
    expect(rowsInView(twoLines, { oneLine: 24, twoLines: 24 }, 380)).toBe(16);
    expect(rowsInView(twoLines, heights, 350)).toBe(7);
  });
});

let engine: VaultEngine | null = null;
afterEach(async () => {
  await engine?.close();
  engine = null;
});

async function openVault(files: Record<string, string>) {
  const fs = new MemoryVaultFs(files);
  engine = createVaultEngine({ fs, name: "Palette" });
  await engine.open();
  const workspace = createWorkspaceStore();
  const notices = { show: vi.fn() };
  const paths = async () => (await fs.list("", { recursive: true })).filter((entry) => entry.kind === "file" && !entry.path.startsWith(".corvane")).map((entry) => entry.path).sort();
  return { fs, vault: engine, workspace, notices, ctx: { vault: engine, workspace, notices }, paths };
}

describe("creating notes from the switcher", () => {
  it("creates Projects/Plan.md and opens it, in a new tab when asked", async () => {
    const { ctx, workspace, paths } = await openVault({ "Welcome.md": "# Hi" });
    workspace.openFile("Welcome.md");
    expect(await createNoteFromQuery(ctx, " Projects/Plan.md ")).toBe("Projects/Plan.md");
    expect(workspace.activeFile()).toBe("Projects/Plan.md");
    expect(await createNoteFromQuery(ctx, "Other", { newTab: true })).toBe("Other.md");
    const main = workspace.getState().main;
    expect(main.type === "tabs" ? main.leaves.map((leaf) => leaf.view.state.file) : null).toEqual(["Projects/Plan.md", "Other.md"]);
    expect(await paths()).toEqual(["Other.md", "Projects/Plan.md", "Welcome.md"]);
  });

  it("bad names become safe names inside the vault, or nothing", async () => {
    const { ctx, notices, paths } = await openVault({ "Welcome.md": "" });
    const created: (string | null)[] = [];
    for (const query of ["/", "..", "a/../b", "n".repeat(10_000), '<>:"|?*', 'q<1>:"x"', "#^[]", "x#^[y]", "x.MD", "../../up", "/abs/x", "C:\\x"]) {
      created.push(await createNoteFromQuery(ctx, query));
    }
    expect(created).toEqual([null, null, "a/b.md", `${"n".repeat(180)}.md`, null, "q 1 x.md", null, "x y.md", "x.md", "up.md", "abs/x.md", "C/x.md"]);
    expect(notices.show).not.toHaveBeenCalled();
    expect(await paths()).toEqual(["C/x.md", "Welcome.md", "a/b.md", "abs/x.md", `${"n".repeat(180)}.md`, "q 1 x.md", "up.md", "x y.md", "x.md"].sort());
  });

  it("a failed creation shows the error notice and answers null", async () => {
    const { ctx, vault, notices, workspace } = await openVault({ "Welcome.md": "" });
    vi.spyOn(vault, "createNote").mockRejectedValueOnce(new VaultError("PERMISSION", "Access denied", "Plan.md"));
    expect(await createNoteFromQuery(ctx, "Plan")).toBeNull();
    expect(notices.show).toHaveBeenCalledWith("Could not create the note: Access denied", { kind: "error" });
    // A reserved folder is refused by the engine and reported the same way.
    expect(await createNoteFromQuery(ctx, "node_modules/x")).toBeNull();
    expect(notices.show).toHaveBeenLastCalledWith("Could not create the note: This location is reserved or hidden", { kind: "error" });
    expect(workspace.activeFile()).toBeNull();
  });
});

describe("createNoteHere and the default folder", () => {
  it("creates an untitled note where the vault's setting says and opens it", async () => {
    const { ctx, vault, workspace } = await openVault({ "Work/Today.md": "" });
    expect(await createNoteHere(ctx)).toBe("Untitled.md");
    workspace.openFile("Work/Today.md");
    await vault.updateConfig({ newNoteLocation: "current" });
    expect(defaultNewNoteFolder(vault, workspace.activeFile())).toBe("Work");
    expect(await createNoteHere(ctx)).toBe("Work/Untitled.md");
    expect(workspace.activeFile()).toBe("Work/Untitled.md");
    await vault.updateConfig({ newNoteLocation: "folder", newNoteFolder: "Inbox" });
    expect(await createNoteHere(ctx)).toBe("Inbox/Untitled.md");
    expect(await createNoteHere(ctx, "Work")).toBe("Work/Untitled 1.md");
    expect(defaultNewNoteFolder({ config: { newNoteLocation: "current", newNoteFolder: "" } }, null)).toBe("");
  });

  it("reports a failure as an error notice and answers null", async () => {
    const { ctx, notices } = await openVault({});
    expect(await createNoteHere(ctx, "../outside")).toBeNull();
    expect(notices.show).toHaveBeenCalledWith(expect.stringMatching(/^Could not create the note: /), { kind: "error" });
  });
});
