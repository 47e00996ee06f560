// @vitest-environment jsdom
import { createAppPlatform, uiStore, isSingleEmoji, noteIcon, openLinkTarget, setLeafEditorState, setNoteIcon, clearAllLeafEditorState } from "@corvane/core";
import { detectPlatform } from "@corvane/shared-types";
import { afterEach, describe, expect, it, vi } from "vitest";
import { openSession, type Session } from "../src/session/session";
import { SessionProvider } from "../src/session/SessionProvider";
import { countText } from "../src/workspace/countText";
import { EmojiPicker } from "../src/workspace/iconPicker/EmojiPicker";
import { StatusBar } from "../src/workspace/StatusBar";
import { MainArea } from "../src/workspace/DesktopShell";
import { Ribbon } from "../src/workspace/Ribbon";
import { tabMenuItems } from "../src/workspace/tabMenuItems";
import { isMenuItem } from "@corvane/ui";
import { togglePinLeaf, type TabGroup } from "@corvane/core";
import { RIBBON_ACTIONS } from "../src/workspace/ribbonActions";
import { endTabDrag, startTabDrag, TAB_DRAG_TYPE } from "../src/workspace/tabDrag";
import { inAct, key, render, type Mounted } from "../../ui/test/render";
import { memoryConfig, memoryHost, memoryVault } from "../../core/test/support/memoryHost";

let session: Session | null = null;
let view: Mounted | null = null;
afterEach(async () => {
  view?.unmount();
  view = null;
  clearAllLeafEditorState();
  await session?.dispose().catch(() => undefined);
  session = null;
});

async function open(files: Record<string, string>) {
  const vault = memoryVault("a", files);
  const notices = { show: vi.fn() };
  const platform = createAppPlatform({ host: memoryHost([vault]).host, info: detectPlatform(), config: memoryConfig({}).store, window: null });
  session = await openSession(await platform.openVault("a"), platform, { notices });
  return { session, notices, fs: vault.fs };
}

const flush = () => new Promise((done) => setTimeout(done, 30));

describe("counts", () => {
  it.each([
    [1, "backlink", "1 backlink"],
    [2, "backlink", "2 backlinks"],
    [1234, "word", "1,234 words"],
    [0, "char", "0 chars"],
  ] as const)("%i %s is %s", (count, word, text) => {
    expect(countText(count, word)).toBe(text);
  });
});

describe("status bar", () => {
  it("shows backlinks, words from the index or the editor, selection, cursor, mode and save state", async () => {
    const body = Array.from({ length: 1234 }, (_, index) => `w${index}`).join(" ");
    const { session: current } = await open({ "Plan.md": body, "A.md": "[[Plan]]", "B.md": "[[Plan]] and [[Plan]]", "C.md": "none" });
    current.workspace.openFile("Plan.md");
    view = render(
      <SessionProvider session={current}>
        <StatusBar />
      </SessionProvider>,
    );
    const bar = () => view!.container.querySelector(".sh-status")!;
    const texts = () => [...bar().children].map((child) => child.textContent);
    expect(texts()).toEqual(["2 backlinks", "1,234 words", expect.stringMatching(/ chars$/), "Live preview", "Saved"]);
    expect(bar().querySelector("button")!.getAttribute("aria-label")).toBe("2 backlinks. Show backlinks");

    inAct(() => setLeafEditorState(current.workspace.activeLeafId(), { selectionWords: 1, selectionChars: 4, line: 3, col: 7, mode: "source", saveState: "conflict" }));
    expect(texts()).toEqual(["2 backlinks", "1 word selected", "4 chars", "Ln 3, Col 7", "Source", "Conflict"]);

    inAct(() => {
      clearAllLeafEditorState();
      current.workspace.openFile("C.md");
    });
    expect(texts()[0]).toBe("0 backlinks");
    inAct(() => current.settings.update({ modules: { backlinks: false, "word-count": false } }));
    expect(texts()).toEqual(["Live preview", "Saved"]);
    inAct(() => current.workspace.openView({ type: "empty", state: {} }));
    expect(view.container.querySelector(".sh-status")).toBeNull();
  });
});

describe("openLinkTarget over the vault engine", () => {
  it("creates a missing note in the creation path's folder and opens it", async () => {
    const { session: current, notices, fs } = await open({ "Projects/Plan.md": "[[Missing]]" });
    await openLinkTarget(current.ctx, "Projects/Plan.md", { target: "Missing" });
    const created = current.workspace.activeFile();
    expect(created).toMatch(/Missing\.md$/);
    expect(await fs.stat(created!)).not.toBeNull();
    expect(notices.show).not.toHaveBeenCalled();
  });

  it.each(["../../x", "/abs", "C:\\x", "x"])("refuses %s without creating anything", async (target) => {
    const { session: current, notices } = await open({ "Plan.md": "text" });
    const before = current.vault.allFiles().length;
    if (target === "x") vi.spyOn(current.vault, "resolveLink").mockReturnValue({ path: null, exists: false, category: "note", createPath: null } as never);
    await openLinkTarget(current.ctx, "Plan.md", { target });
    await flush();
    expect(current.vault.allFiles().length).toBe(before);
    const [message] = notices.show.mock.calls.at(-1) ?? [];
    expect(message).toMatch(new RegExp(`^Could not (open|create) "${target.replace(/[\\^$.*+?()[\]{}|/]/g, "\\$&")}"`));
  });
});

describe("note icons", () => {
  it.each([
    [{ icon: "🌿" }, "🌿"],
    [{ icon: "  ☕ " }, "☕"],
    [{ Icon: "👨‍💻" }, "👨‍💻"],
    [{ icon: "🧑‍🤝‍🧑" }, "🧑‍🤝‍🧑"],
    [{ icon: "🇯🇵" }, "🇯🇵"],
    [{ icon: "1️⃣" }, "1️⃣"],
    [{ icon: "👍🏽" }, "👍🏽"],
    [{ icon: "1" }, null],
    [{ icon: "🌿🌿" }, null],
    [{ icon: "a🌿" }, null],
    [{ icon: "<b>" }, null],
    [{ icon: 5 }, null],
    [{ icon: "" }, null],
    [{}, null],
  ] as const)("%j gives %s", (frontmatter, expected) => {
    expect(noteIcon(frontmatter as Record<string, unknown>)).toBe(expected);
  });

  it("takes the exact key before one in other letter case", () => {
    expect(noteIcon({ ICON: "🔥", icon: "🌊" })).toBe("🌊");
    expect(isSingleEmoji("👩‍🏫")).toBe(true);
  });

  it("stores and removes the icon under the key it is read from, and reports failures", async () => {
    const { session: current, notices, fs } = await open({ "Plan.md": "---\nIcon: 🔥\ntags: [a]\n---\nBody", "Other.md": "Body" });
    expect(await setNoteIcon(current.ctx, "Plan.md", "🌿")).toBe(true);
    expect(await fs.readText("Plan.md")).toBe("---\nIcon: 🌿\ntags: [a]\n---\nBody");
    await flush();
    expect(await setNoteIcon(current.ctx, "Plan.md", null)).toBe(true);
    expect(await fs.readText("Plan.md")).toBe("---\ntags: [a]\n---\nBody");
    expect(await setNoteIcon(current.ctx, "Other.md", "☕")).toBe(true);
    expect(noteIcon(current.vault.getNote("Other.md")?.frontmatter)).toBe("☕");
    expect(await setNoteIcon(current.ctx, "Gone.md", "☕")).toBe(false);
    expect(notices.show).toHaveBeenLastCalledWith(expect.stringMatching(/^Could not change the icon: /), { kind: "error" });
  });
});

describe("emoji picker", () => {
  it("moves within the grid by keys without leaving it, and picks by Enter from the search", () => {
    const picked = vi.fn();
    view = render(<EmojiPicker value="😍" onPick={picked} onRemove={() => undefined} />);
    const search = view.container.querySelector<HTMLInputElement>('input[aria-label="Search emoji"]')!;
    expect(view.container.querySelector('[aria-pressed="true"]')?.getAttribute("aria-label")).toBe("heart eyes");
    const cell = () => view!.container.querySelector<HTMLElement>('.crpl-emoji__cell[tabindex="0"]')!;
    expect(cell().getAttribute("aria-label")).toBe("grinning face");
    key("ArrowUp", {}, cell());
    expect(cell().getAttribute("aria-label")).toBe("grinning face");
    key("ArrowDown", {}, cell());
    key("ArrowRight", {}, cell());
    expect(cell().getAttribute("data-emoji-index")).toBe("9");
    key("End", {}, cell());
    expect(cell().getAttribute("data-emoji-index")).toBe("164");
    key("ArrowDown", {}, cell());
    expect(cell().getAttribute("data-emoji-index")).toBe("164");
    inAct(() => {
      const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
      setter.call(search, "zzzq");
      search.dispatchEvent(new Event("input", { bubbles: true }));
    });
    expect(view.container.textContent).toContain('No emoji match "zzzq".');
    inAct(() => {
      const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
      setter.call(search, "lol");
      search.dispatchEvent(new Event("input", { bubbles: true }));
    });
    key("Enter", {}, search);
    expect(picked).toHaveBeenCalledWith("😂");
  });
});

describe("tab drops", () => {
  function drop(target: Element, types: string[], data: string) {
    const event = new MouseEvent("drop", { bubbles: true, cancelable: true, clientX: 10, clientY: 10 });
    Object.defineProperty(event, "dataTransfer", { value: { types, getData: () => data, dropEffect: "none" } });
    inAct(() => target.dispatchEvent(event));
  }

  it("trusts only the page-wide drag record: forged tab data and outside drops change nothing", async () => {
    // jsdom lays nothing out, so it cannot scroll a tab into view.
    Element.prototype.scrollIntoView ??= () => undefined;
    const { session: current } = await open({ "A.md": "a", "B.md": "b" });
    current.workspace.openFile("A.md");
    current.workspace.openFile("B.md", { split: "right" });
    const before = current.workspace.getState();
    const groups = (before.main.type === "split" ? before.main.children : []).map((node) => (node.type === "tabs" ? node : null));
    const leftLeaf = groups[0]!.leaves[0]!.id;
    view = render(
      <SessionProvider session={current}>
        <MainArea />
      </SessionProvider>,
    );
    const rightBody = view.container.querySelectorAll(".sh-group__body")[1]!;
    drop(rightBody, [TAB_DRAG_TYPE, "text/plain"], leftLeaf);
    drop(rightBody, ["Files"], "");
    drop(view.container.querySelectorAll('[role="tablist"]')[1]!, [TAB_DRAG_TYPE], leftLeaf);
    expect(current.workspace.getState()).toBe(before);

    startTabDrag({ leafId: leftLeaf, fromTabsId: groups[0]!.id });
    drop(rightBody, [TAB_DRAG_TYPE], leftLeaf);
    endTabDrag();
    const after = current.workspace.getState().main;
    expect(after.type === "tabs" ? after.leaves.map((leaf) => leaf.view.state.file) : null).toEqual(["B.md", "A.md"]);
  });
});

describe("ribbon", () => {
  it("shows available actions of modules that are on, and keeps its sidebar and vault buttons with every action hidden", async () => {
    const { session: current } = await open({ "A.md": "a" });
    const ran: string[] = [];
    for (const id of ["app:new-note", "graph:open", "tasks:open-inbox"]) {
      current.commands.register({ id, name: id, callback: () => ran.push(id), ...(id === "tasks:open-inbox" ? { checkCallback: () => false } : {}) });
    }
    current.settings.update({ modules: { graph: false } });
    view = render(
      <SessionProvider session={current}>
        <Ribbon />
      </SessionProvider>,
    );
    const labels = () => [...view!.container.querySelectorAll(".sh-ribbon button")].filter((button) => !button.closest("[hidden]")).map((button) => button.getAttribute("aria-label"));
    // The session's core commands are there too; the module gate, availability and registration decide.
    expect(labels()).toContain("New note");
    expect(labels()).not.toContain("Open graph view");
    expect(labels()).not.toContain("Open inbox");
    // The session registers the planner's own commands, so its pages show.
    expect(labels()).toContain("Open Today page");
    expect(labels()).toEqual(RIBBON_ACTIONS.filter((action) => labels().includes(action.label)).map((action) => action.label));
    inAct(() => (view!.container.querySelector('[aria-label="New note"]') as HTMLElement).click());
    await flush();
    expect(ran).toEqual(["app:new-note"]);

    inAct(() => {
      uiStore.setRibbon({ hiddenActions: RIBBON_ACTIONS.map((action) => action.id) });
      current.workspace.toggleSidebar("left", true);
    });
    expect(labels()).toEqual(["Expand left sidebar", "Switch vault", "Settings"]);
    inAct(() => uiStore.setRibbon({ hidden: true, hiddenActions: [] }));
    expect(view.container.querySelector(".sh-ribbon")).toBeNull();
    inAct(() => uiStore.setRibbon({ hidden: false }));
  });
});

describe("tab strip", () => {
  it("moves between tabs by arrows with wrapping, closes by Delete, and draws a pinned tab without its close button", async () => {
    const { session: current } = await open({ "A.md": "a", "B.md": "b", "C.md": "c" });
    for (const file of ["A.md", "B.md", "C.md"]) current.workspace.openFile(file, { newTab: true });
    const group = () => current.workspace.getState().main as TabGroup;
    const names = () => group().leaves.map((leaf) => leaf.view.state.file ?? leaf.view.type);
    view = render(
      <SessionProvider session={current}>
        <MainArea />
      </SessionProvider>,
    );
    const tab = (file: string) => view!.container.querySelector<HTMLElement>(`[role="tab"][data-leaf-id="${group().leaves.find((leaf) => leaf.view.state.file === file)!.id}"]`)!;
    const active = () => current.workspace.getState().activeLeafId;
    expect(names()).toEqual(["A.md", "B.md", "C.md"]);
    expect(tab("C.md").getAttribute("aria-selected")).toBe("true");
    key("ArrowRight", {}, tab("C.md"));
    expect(active()).toBe(group().leaves[0]!.id);
    key("ArrowLeft", {}, tab("A.md"));
    expect(active()).toBe(group().leaves[2]!.id);
    key("Delete", {}, tab("B.md"));
    expect(names()).toEqual(["A.md", "C.md"]);

    inAct(() => togglePinLeaf(current.workspace, group().leaves[0]!.id));
    expect(tab("A.md").querySelector('[aria-label="Pinned"]')).not.toBeNull();
    expect(tab("A.md").querySelector("button")).toBeNull();
    expect(tab("C.md").querySelector("button")!.getAttribute("aria-label")).toMatch(/^Close /);
    expect(tab("C.md").querySelector("button")!.tabIndex).toBe(-1);

    const entries = (file: string) => tabMenuItems(current.ctx, group())(group().leaves.find((leaf) => leaf.view.state.file === file)!).filter(isMenuItem);
    const state = (file: string) => Object.fromEntries(entries(file).map((item) => [item.label, item.disabled === true]));
    expect(state("A.md")).toMatchObject({ Unpin: false, "Close others": false, "Close tabs to the right": false, "Set icon...": false, "Open in default app (not available in this build)": true });
    expect(state("C.md")).toMatchObject({ Pin: false, "Close others": true, "Close tabs to the right": true });
  });
});
