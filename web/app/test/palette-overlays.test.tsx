// @vitest-environment jsdom
import { createAppPlatform, createUiStore, type UiStore } from "@corvane/core";
import { detectPlatform } from "@corvane/shared-types";
import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Overlays } from "../src/palette/Overlays";
import { SessionProvider } from "../src/session/SessionProvider";
import { openSession, type Session } from "../src/session/session";
import { memoryConfig, memoryHost, memoryVault } from "../../core/test/support/memoryHost";
import { key, render, type Mounted } from "../../ui/test/render";

let view: Mounted | null = null;
let session: Session | null = null;
afterEach(async () => {
  view?.unmount();
  view = null;
  await session?.dispose().catch(() => undefined);
  session = null;
  document.body.innerHTML = "";
  vi.useRealTimers();
});

const notices = { show: vi.fn() };

async function mount(files: Record<string, string>): Promise<{ store: UiStore; session: Session; opener: HTMLButtonElement; notes: () => Promise<string[]> }> {
  const vault = memoryVault("a", files);
  const notes = async () => (await vault.fs.list("", { recursive: true })).filter((entry) => entry.path.endsWith(".md")).map((entry) => entry.path).sort();
  const platform = createAppPlatform({ host: memoryHost([vault]).host, info: detectPlatform(), config: memoryConfig().store, window: null });
  session = await openSession(await platform.openVault("a"), platform, { notices });
  const store = createUiStore();
  const opener = document.body.appendChild(document.createElement("button"));
  opener.textContent = "Help";
  opener.focus();
  view = render(
    <SessionProvider session={session}>
      <Overlays store={store} />
    </SessionProvider>,
  );
  return { store, session, opener, notes };
}

const panel = (name: string) => document.querySelector<HTMLElement>(`[data-cr-overlay="${name}"]`);
const optionTexts = () => [...document.querySelectorAll(".cr-listbox__option .cr-listbox__label")].map((node) => node.textContent);

function type(text: string): void {
  const input = document.activeElement as HTMLInputElement;
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
  act(() => {
    setter.call(input, text);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

/** Waits for the task that draws the switcher's rows below the view. */
async function rowsSettled(): Promise<void> {
  await act(() => new Promise<void>((done) => setTimeout(done, 0)));
}

function mouse(kind: "mousedown" | "mouseup", target: Element): void {
  act(() => {
    target.dispatchEvent(new MouseEvent(kind, { bubbles: true }));
  });
}

describe("the command palette", () => {
  it("finds a command, runs it on the next turn, remembers it, and Escape gives focus back", async () => {
    const { store, session, opener } = await mount({ "Welcome.md": "" });
    const ran = vi.fn();
    session.commands.register({ id: "test:frobnicate", name: "Frobnicate layout", section: "Workspace", callback: ran });
    session.commands.register({ id: "test:hidden", name: "Frobnicate hidden", checkCallback: () => false });
    act(() => store.setPalette(true));
    const dialog = panel("palette")!;
    expect(dialog.getAttribute("role")).toBe("dialog");
    expect(dialog.getAttribute("aria-modal")).toBe("true");
    expect(dialog.getAttribute("aria-label")).toBe("Command palette");
    expect(document.activeElement).toBe(dialog.querySelector("input[placeholder='Type a command']"));

    vi.useFakeTimers();
    type("frob");
    expect(optionTexts()).toEqual(["Frobnicate layout"]);
    expect(document.querySelector(".cr-listbox__option .cr-listbox__label mark")?.textContent).toBe("Frob");
    key("Enter");
    expect(panel("palette")).toBeNull();
    expect(store.getState().recentCommands).toEqual(["test:frobnicate"]);
    expect(ran).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTimeAsync(0));
    expect(ran).toHaveBeenCalledTimes(1);
    vi.useRealTimers();

    // Reopened: the recent command leads; Escape closes and focus goes back to where it was.
    act(() => store.setPalette(true));
    expect(optionTexts()[0]).toBe("Frobnicate layout");
    type("nothing like it");
    expect(document.querySelector(".cr-listbox__empty")?.textContent).toBe("No matching commands");
    const escape = key("Escape");
    expect(escape.defaultPrevented).toBe(true);
    expect(store.getState().paletteOpen).toBe(false);
    expect(document.activeElement).toBe(opener);
  });

  it("the switcher replaced by the palette hands over where focus returns; only a click wholly on the backdrop closes", async () => {
    const { store, opener } = await mount({ "Welcome.md": "" });
    act(() => store.setSwitcher(true));
    expect(panel("switcher")).not.toBeNull();
    act(() => store.setPalette(true));
    expect(panel("switcher")).toBeNull();
    const dialog = panel("palette")!;
    expect(document.activeElement).toBe(dialog.querySelector("input"));
    const tab = key("Tab");
    expect(tab.defaultPrevented).toBe(true);
    // A view below that takes focus as it mounts does not take it from the palette.
    act(() => opener.focus());
    expect(document.activeElement).toBe(dialog.querySelector("input"));

    const backdrop = dialog.parentElement!;
    mouse("mousedown", dialog);
    mouse("mouseup", backdrop);
    expect(store.getState().paletteOpen).toBe(true);
    mouse("mousedown", backdrop);
    mouse("mouseup", backdrop);
    expect(store.getState().paletteOpen).toBe(false);
    expect(document.activeElement).toBe(opener);
  });
});

describe("focus after a menu opened the palette", () => {
  it("returns to where the closing menu put focus, its trigger", async () => {
    const { store, opener } = await mount({ "Welcome.md": "" });
    // A menu item has focus when it opens the palette; the menu then closes and focuses its trigger.
    const menu = document.body.appendChild(document.createElement("div"));
    menu.className = "cr-floating";
    const item = menu.appendChild(document.createElement("button"));
    item.focus();
    act(() => store.setPalette(true));
    act(() => {
      menu.remove();
      opener.focus();
    });
    expect(document.activeElement).toBe(panel("palette")!.querySelector("input"));
    key("Escape");
    expect(document.activeElement).toBe(opener);
  });
});

describe("the quick switcher", () => {
  const files = { "Projects/Plan.md": "# Plan", "Welcome.md": "", "Notes/Planet.md": "" };
  const leafFiles = (session: Session) => {
    const main = session.workspace.getState().main;
    return main.type === "tabs" ? main.leaves.map((leaf) => leaf.view.state.file ?? leaf.view.type) : [];
  };

  it("opens the active row with Enter, in a new tab with Ctrl+Enter; a title in other letter case offers no create row", async () => {
    const { store, session } = await mount(files);
    act(() => store.setSwitcher(true));
    expect(document.activeElement?.getAttribute("placeholder")).toBe("Find or create a note");
    type("plan");
    expect(optionTexts()).toEqual(["Plan", "Planet"]);
    type("PLAN");
    expect(optionTexts()).toEqual(["Plan", "Planet"]);
    type("Pla");
    expect(optionTexts()).toEqual(["Plan", "Planet", 'Create "Pla"']);
    expect(document.querySelector(".sh-overlay__results")?.getAttribute("data-query")).toBe("Pla");
    key("ArrowDown");
    key("Enter");
    expect(store.getState().switcherOpen).toBe(false);
    expect(session.workspace.activeFile()).toBe("Notes/Planet.md");

    act(() => store.setSwitcher(true));
    type("plan");
    key("Enter", { ctrlKey: true });
    expect(leafFiles(session)).toEqual(["Notes/Planet.md", "Projects/Plan.md"]);
    expect(session.workspace.activeFile()).toBe("Projects/Plan.md");
  });

  it("Shift+Enter creates the typed note and opens it; Ctrl+Enter on the create row uses a new tab; bad names create nothing", async () => {
    const { store, session, notes } = await mount(files);
    act(() => store.setSwitcher(true));
    type("Ideas/First idea.md");
    await act(async () => {
      key("Enter", { shiftKey: true });
    });
    expect(store.getState().switcherOpen).toBe(false);
    await vi.waitFor(() => expect(session.workspace.activeFile()).toBe("Ideas/First idea.md"));
    expect(session.vault.getEntry("Ideas/First idea.md")).toBeTruthy();

    act(() => store.setSwitcher(true));
    type("Second");
    key("End");
    await act(async () => {
      key("Enter", { ctrlKey: true });
    });
    await vi.waitFor(() => expect(session.workspace.activeFile()).toBe("Second.md"));
    expect(leafFiles(session)).toEqual(["Ideas/First idea.md", "Second.md"]);

    const before = await notes();
    for (const bad of ["/", "..", '<>:"|?*']) {
      act(() => store.setSwitcher(true));
      type(bad);
      await act(async () => {
        key("Enter", { shiftKey: true });
      });
    }
    expect(notices.show).not.toHaveBeenCalled();
    expect(await notes()).toEqual(before);
    expect(session.workspace.activeFile()).toBe("Second.md");
  });

  it("lists exactly the engine's results once a keystroke's rows settle, as the list grows and shrinks", async () => {
    const many = Object.fromEntries(Array.from({ length: 60 }, (_, n) => [`${n % 2 ? "Odd" : "Even"}/Note ${String(n).padStart(2, "0")}.md`, ""]));
    const { store, session } = await mount(many);
    act(() => store.setSwitcher(true));
    const expected = (query: string) => [
      ...session.vault.quickSwitch(query, { limit: 40, recents: session.workspace.getState().recentFiles }).map((result) => result.title),
      `Create "${query}"`,
    ];
    for (const query of ["note", "note 1", "note", "note 5", "n", "no"]) {
      type(query);
      await rowsSettled();
      const texts = optionTexts();
      expect(texts).toEqual(expected(query));
      const options = document.querySelectorAll('[role="option"]');
      expect(options[options.length - 1]!.getAttribute("aria-setsize")).toBe(String(texts.length));
    }
    expect(optionTexts()).toHaveLength(41);
  });

  it("shows the empty hint before anything matches", async () => {
    const { store } = await mount({});
    act(() => store.setSwitcher(true));
    expect(document.querySelector(".cr-listbox__empty")?.textContent).toBe(" Type a name to find a note");
    expect(document.querySelector(".sh-overlay__hints")?.textContent).toContain("new tab");
  });
});
