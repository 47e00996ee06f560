// @vitest-environment jsdom
// Reveal and search focus as the session wires them: the workspace's reveal
// reaches the explorer store, a search request reaches the search tab's view
// state, and a page kept in the back-forward cache still keeps its layout.
import { createAppPlatform, uiStore, viewRegistry } from "@corvane/core";
import { detectPlatform } from "@corvane/shared-types";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { explorerStore } from "../src/panels/explorer/explorerStore";
import { openSession, type Session } from "../src/session/session";
import { registerAllViews } from "../src/views/registerAllViews";
import { memoryConfig, memoryHost, memoryVault } from "../../core/test/support/memoryHost";

const notices = { show: vi.fn() };
const FILES = { "A/B/C/Deep.md": "zebra", "Top.md": "# Top", ".corvane/x.md": "hidden" };

async function open(files: Record<string, string> = FILES): Promise<Session> {
  const vault = memoryVault("a", files);
  const platform = createAppPlatform({ host: memoryHost([vault]).host, info: detectPlatform(), config: memoryConfig({}).store, window: null });
  return openSession(await platform.openVault("a"), platform, { notices });
}

const leftTab = (session: Session) => {
  const left = session.workspace.getState().left;
  return left.tabs[left.activeIndex]!;
};

let session: Session | null = null;
beforeAll(() => {
  if (!viewRegistry.get("search")) registerAllViews();
});
afterEach(async () => {
  await session?.dispose().catch(() => undefined);
  session = null;
  uiStore.setMobileLayout(false);
});

describe("reveal in the file explorer", () => {
  it("shows the Files tab and asks the explorer for the path; gone and hidden paths only show the explorer", async () => {
    session = await open();
    session.workspace.openView({ type: "search", state: {} }, { side: "left" });
    session.workspace.revealInExplorer("A/B/C/Deep.md");
    expect(leftTab(session).view.type).toBe("file-explorer");
    const state = explorerStore.getState();
    expect(state.revealTarget?.path).toBe("A/B/C/Deep.md");
    expect([...state.expanded].sort()).toEqual(["A", "A/B", "A/B/C"]);

    const before = explorerStore.getState().revealTarget;
    for (const path of ["Gone/Missing.md", ".corvane/x.md", ""]) {
      session.workspace.openView({ type: "search", state: {} }, { side: "left" });
      expect(() => session!.workspace.revealInExplorer(path)).not.toThrow();
      expect(leftTab(session).view.type).toBe("file-explorer");
    }
    expect(explorerStore.getState().revealTarget).toBe(before);
    expect(explorerStore.getState().expanded.has(".corvane")).toBe(false);
  });

  it("opens the left drawer on the phone", async () => {
    session = await open();
    uiStore.setMobileLayout(true);
    session.workspace.revealInExplorer("A/B");
    expect(uiStore.getState().mobileDrawer).toBe("left");
    expect(explorerStore.getState().revealTarget?.path).toBe("A/B");
  });
});

describe("search focus requests", () => {
  it("reach the search tab where it stands, with a growing counter and the query; turned off they do nothing", async () => {
    session = await open();
    uiStore.requestSearchFocus();
    const first = leftTab(session);
    expect(first.view.type).toBe("search");
    expect(first.view.state.focusSeq).toBe(1);

    uiStore.requestSearchFocus("zebra");
    expect(leftTab(session).view.state).toMatchObject({ focusSeq: 2, query: "zebra" });

    // Moved to the right sidebar: the request follows it there and opens the drawer on that side on the phone.
    session.workspace.update((state) => ({
      ...state,
      left: { ...state.left, tabs: state.left.tabs.filter((leaf) => leaf.view.type !== "search"), activeIndex: 0 },
      right: { ...state.right, tabs: [...state.right.tabs, first], activeIndex: state.right.tabs.length },
    }));
    uiStore.setMobileLayout(true);
    uiStore.requestSearchFocus("lion");
    const right = session.workspace.getState().right;
    expect(right.tabs[right.activeIndex]!.view.state).toMatchObject({ focusSeq: 2, query: "lion" });
    expect(session.workspace.getState().left.tabs.some((leaf) => leaf.view.type === "search")).toBe(false);
    expect(uiStore.getState().mobileDrawer).toBe("right");

    session.settings.update({ modules: { "global-search": false } });
    const layout = session.workspace.getState();
    expect(() => uiStore.requestSearchFocus("off")).not.toThrow();
    expect(session.workspace.getState()).toBe(layout);
  });
});

describe("the last session", () => {
  it("is kept again by the close that follows a page restored from the back-forward cache", async () => {
    session = await open();
    const hide = new Event("pagehide") as PageTransitionEvent;
    Object.defineProperty(hide, "persisted", { value: true });
    window.dispatchEvent(hide);
    const show = new Event("pageshow") as PageTransitionEvent;
    Object.defineProperty(show, "persisted", { value: true });
    window.dispatchEvent(show);
    const pushed = vi.spyOn(session.layouts, "pushHistory");
    await session.dispose();
    session = null;
    expect(pushed).toHaveBeenCalledWith("Last session");
  });
});
