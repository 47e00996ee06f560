// @vitest-environment jsdom
import { createWorkspaceStore, leavesIn, splitTab, tabGroupsOf, togglePinLeaf, type Leaf, type SessionContext } from "@corvane/core";
import { act } from "react";
import { describe, expect, it, vi } from "vitest";
import { showTabsLabel, tabBadgeText, openTabsText } from "../src/mobile/tabCountText";
import { tabSheetMenu } from "../src/mobile/tabSheetMenu";
import { useTabSnippets } from "../src/mobile/useTabSnippets";
import { render } from "../../ui/test/render";

function leaf(id: string, type: string, file?: string): Leaf {
  const view = { type, state: file === undefined ? {} : { file } };
  return { id, view, history: [view], historyIndex: 0 };
}

function Probe({ vault, leaves, open, seen }: { vault: SessionContext["vault"]; leaves: readonly Leaf[]; open: boolean; seen: (map: ReadonlyMap<string, string>) => void }) {
  seen(useTabSnippets({ vault }, leaves, open));
  return null;
}

const settle = () => act(async () => await new Promise((done) => setTimeout(done, 0)));

describe("tab sheet", () => {
  it("counts tabs in the button and the title", () => {
    expect([tabBadgeText(1), tabBadgeText(99), tabBadgeText(120)]).toEqual(["1", "99", "99+"]);
    expect([showTabsLabel(1), showTabsLabel(120), openTabsText(2)]).toEqual(["1 open tab. Show tabs", "120 open tabs. Show tabs", "2 open tabs"]);
  });

  it("reads each distinct note once while open, gives other files their path, and survives unreadable notes", async () => {
    const notes: Record<string, string> = { "A.md": "# A\n<b>Hello</b> **there**" };
    const readNote = vi.fn(async (path: string) => {
      if (!(path in notes)) throw new Error("gone");
      return { content: notes[path] };
    });
    const vault = { readNote } as unknown as SessionContext["vault"];
    const leaves = [leaf("1", "markdown", "A.md"), leaf("2", "markdown", "A.md"), leaf("3", "markdown", "Gone.md"), leaf("4", "canvas", "Board.canvas"), leaf("5", "empty")];
    let latest: ReadonlyMap<string, string> = new Map();
    const seen = (map: ReadonlyMap<string, string>) => (latest = map);
    const view = render(<Probe vault={vault} leaves={leaves} open={false} seen={seen} />);
    expect(readNote).not.toHaveBeenCalled();

    view.rerender(<Probe vault={vault} leaves={leaves} open seen={seen} />);
    await settle();
    view.rerender(<Probe vault={vault} leaves={[...leaves, leaf("6", "markdown", "A.md")]} open seen={seen} />);
    await settle();
    expect(readNote.mock.calls.map(([path]) => path).sort()).toEqual(["A.md", "Gone.md"]);
    expect(Object.fromEntries(latest)).toEqual({ "1": "<b>Hello</b> there", "2": "<b>Hello</b> there", "4": "Board.canvas", "6": "<b>Hello</b> there" });

    // Closing forgets; opening again reads afresh.
    view.rerender(<Probe vault={vault} leaves={leaves} open={false} seen={seen} />);
    notes["A.md"] = "Changed";
    view.rerender(<Probe vault={vault} leaves={leaves} open seen={seen} />);
    await settle();
    expect(readNote).toHaveBeenCalledTimes(4);
    expect(latest.get("1")).toBe("Changed");
    view.unmount();
  });
});

describe("tab sheet menu", () => {
  it("moves a tab within its own group and closes the other unpinned tabs of every group", () => {
    const workspace = createWorkspaceStore();
    workspace.openFile("A.md");
    workspace.openFile("B.md", { newTab: true });
    const b = workspace.getState().activeLeafId!;
    splitTab(workspace, b, "right");
    workspace.openFile("C.md", { newTab: true });
    const [first] = tabGroupsOf(workspace.getState().main);
    const files = () => tabGroupsOf(workspace.getState().main).map((group) => group.leaves.map((leaf) => leaf.view.state.file ?? leaf.view.type));
    expect(files()).toEqual([["A.md", "B.md"], ["B.md", "C.md"]]);

    // The first tab of the second group is the third row of the sheet, yet it cannot move up.
    const menuOf = (groupIndex: number, inGroup: number) => {
      const group = tabGroupsOf(workspace.getState().main)[groupIndex]!;
      const items = tabSheetMenu(workspace, group.leaves[inGroup]!, { inGroup, groupSize: group.leaves.length, count: 4 });
      return new Map(items.flatMap((item) => ("id" in item ? [[item.id, item] as const] : [])));
    };
    expect([menuOf(1, 0).get("up")?.disabled, menuOf(1, 0).get("down")?.disabled]).toEqual([true, false]);
    expect([menuOf(0, 1).get("up")?.disabled, menuOf(0, 1).get("down")?.disabled]).toEqual([false, true]);
    menuOf(1, 0).get("down")!.onSelect!();
    expect(files()).toEqual([["A.md", "B.md"], ["C.md", "B.md"]]);

    togglePinLeaf(workspace, first!.leaves[0]!.id);
    menuOf(1, 0).get("others")!.onSelect!();
    expect(leavesIn(workspace.getState(), "main").map((leaf) => leaf.view.state.file)).toEqual(["A.md", "C.md"]);
  });
});
