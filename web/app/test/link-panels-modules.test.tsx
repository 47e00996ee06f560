// @vitest-environment jsdom
import { openInSidebar } from "@corvane/core";
import { afterEach, describe, expect, it } from "vitest";
import { fileRecoveryOffered, openFileRecovery } from "../src/panels/fileRecovery/fileRecoveryView";
import type { Session } from "../src/session/session";
import { SessionProvider } from "../src/session/SessionProvider";
import { SidebarPanels } from "../src/workspace/SidebarPanels";
import { inAct, render, type Mounted } from "../../ui/test/render";
import { panelHarness, texts, until } from "./panel-harness";

const harness = panelHarness();
let sidebar: Mounted | null = null;
afterEach(() => {
  sidebar?.unmount();
  sidebar = null;
});

/** Draws the right sidebar's tab row and shown panel as the window does. */
function drawRightSidebar(current: Session): Mounted {
  const Bar = () => <SidebarPanels side="right" bar={current.workspace.getState().right} />;
  sidebar = render(
    <SessionProvider session={current}>
      <Bar />
    </SessionProvider>,
  );
  return sidebar;
}

const tabNames = (root: ParentNode) => [...root.querySelectorAll('[role="tab"]')].map((tab) => tab.getAttribute("aria-label"));
const rightTypes = (current: Session) => current.workspace.getState().right.tabs.map((leaf) => leaf.view.type);

describe("panels switched by their core modules", () => {
  it("opens file recovery for the active note from its command, and offers nothing of it while the module is off", async () => {
    const { current } = await harness.open({ ".corvane/config.json": JSON.stringify({ snapshotIntervalMs: 0 }), "Plans/Q3.md": "one\n", "Other.md": "x" }, "Plans/Q3.md");
    await current.vault.saveNote("Plans/Q3.md", "two\n");
    expect(fileRecoveryOffered(current.settings.get())).toBe(true);
    expect(await current.commands.run("file-recovery:open")).toBe(true);
    const right = current.workspace.getState().right;
    const leaf = right.tabs[right.activeIndex]!;
    expect(leaf.view).toEqual({ type: "file-recovery", state: { file: "Plans/Q3.md" } });
    expect(right.collapsed).toBe(false);

    const bar = drawRightSidebar(current).container;
    expect(tabNames(bar)).toContain("File recovery: Q3");
    await until(() => texts(bar, ".crp-version").length === 1);
    expect(bar.querySelector(".crp-toolbar__title")?.getAttribute("title")).toBe("Plans/Q3.md");

    // Opening it again for another note reuses the same sidebar tab.
    inAct(() => openFileRecovery(current.workspace, "Other.md"));
    expect(rightTypes(current).filter((type) => type === "file-recovery")).toHaveLength(1);
    expect(current.workspace.getState().right.tabs.find((tab) => tab.view.type === "file-recovery")!.view.state).toEqual({ file: "Other.md" });

    inAct(() => current.settings.update({ modules: { "file-recovery": false } }));
    expect(current.commands.isAvailable("file-recovery:open")).toBe(false);
    expect(await current.commands.run("file-recovery:open")).toBe(false);
    expect(fileRecoveryOffered(current.settings.get())).toBe(false);
    sidebar!.unmount();
    expect(tabNames(drawRightSidebar(current).container)).not.toContain("File recovery: Other");
    // A note's text and versions stay as they were.
    expect((await current.vault.readNote("Plans/Q3.md")).content).toBe("two\n");
    expect(await current.vault.listSnapshots("Plans/Q3.md")).toHaveLength(1);

    // A tab that still shows it says so instead of drawing the panel.
    const leafView = harness.mount(current, "file-recovery", { file: "Other.md" });
    expect(leafView.textContent).toContain("File recovery: Other is turned off");
    expect(leafView.querySelector('[data-testid="file-recovery-panel"]')).toBeNull();
  });

  it("hides both the backlinks and the outgoing-links tabs while the backlinks module is off", async () => {
    const { current } = await harness.open({ "A.md": "[[B]]", "B.md": "b" }, "B.md");
    inAct(() =>
      current.workspace.update((state) =>
        [{ type: "backlinks", state: {} }, { type: "outgoing-links", state: {} }, { type: "trash", state: {} }].reduce((next, view) => openInSidebar(next, "right", view), state),
      ),
    );
    let bar = drawRightSidebar(current).container;
    expect(tabNames(bar)).toEqual(expect.arrayContaining(["Backlinks", "Outgoing links", "Trash"]));
    inAct(() => current.settings.update({ modules: { backlinks: false } }));
    sidebar!.unmount();
    bar = drawRightSidebar(current).container;
    const names = tabNames(bar);
    expect(names).not.toContain("Backlinks");
    expect(names).not.toContain("Outgoing links");
    expect(names).toContain("Trash");
    inAct(() => current.settings.update({ modules: { backlinks: true } }));
    sidebar!.unmount();
    expect(tabNames(drawRightSidebar(current).container)).toEqual(expect.arrayContaining(["Backlinks", "Outgoing links"]));
  });
});
