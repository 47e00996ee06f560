// @vitest-environment jsdom
import type { Leaf, SessionContext } from "@corvane/core";
import { act } from "react";
import { describe, expect, it, vi } from "vitest";
import { showTabsLabel, tabBadgeText, openTabsText } from "../src/mobile/tabCountText";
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
