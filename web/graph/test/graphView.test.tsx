// @vitest-environment jsdom
import { createSettingsStore, createWorkspaceStore, type AppEvents, type SessionContext } from "@corvane/core";
import { Emitter, MemoryVaultFs } from "@corvane/shared-types";
import { createVaultEngine, type VaultEngine } from "@corvane/vault-engine";
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { GraphView } from "../src/GraphView";
import { render, type Mounted } from "../../ui/test/render";

let view: Mounted | null = null;
let engine: VaultEngine | null = null;

beforeEach(() => {
  // jsdom draws nothing: the renderer gets no 2-D context and only keeps its state.
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(null);
});

/** Unmounts the view and closes its engine on the real clock: the engine yields to the page, which a faked clock would hold forever. */
async function closeMounted() {
  view?.unmount();
  view = null;
  vi.useRealTimers();
  await engine?.close();
  engine = null;
}

afterEach(async () => {
  await closeMounted();
  vi.restoreAllMocks();
});

async function mount(files: Record<string, string>, state: Record<string, unknown>) {
  engine = createVaultEngine({ fs: new MemoryVaultFs(files), name: "Graph" });
  await engine.open();
  const builds = vi.spyOn(engine, "allNotes");
  const ctx = { vault: engine, workspace: createWorkspaceStore(), events: new Emitter<AppEvents>(), settings: createSettingsStore() } as unknown as SessionContext;
  let current = state;
  const setState = (patch: Record<string, unknown>) => {
    current = { ...current, ...patch };
    view?.rerender(<GraphView leafId="g" state={current} setState={setState} app={ctx} active inSidebar={false} />);
  };
  vi.useFakeTimers();
  view = render(<GraphView leafId="g" state={current} setState={setState} app={ctx} active inSidebar={false} />);
  return { ctx, builds, canvas: () => view!.container.querySelector<HTMLCanvasElement>(".cr-graph__canvas")!, state: () => current, engine };
}

describe("GraphView", () => {
  it("rebuilds once 200 ms after the last key of a search", async () => {
    const { builds, canvas, state } = await mount({ "abc.md": "[[b]]", "b.md": "", "other.md": "" }, { local: false, panelOpen: true });
    expect(canvas().dataset.nodes).toBe("3");
    builds.mockClear();
    const input = view!.container.querySelector<HTMLInputElement>('input[aria-label="Filter notes"]')!;
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
    for (const text of ["a", "ab", "abc"]) {
      act(() => {
        setter.call(input, text);
        input.dispatchEvent(new Event("input", { bubbles: true }));
      });
      act(() => vi.advanceTimersByTime(100));
    }
    expect(state().search).toBeUndefined();
    act(() => vi.advanceTimersByTime(100));
    expect(state().search).toBe("abc");
    expect(canvas().dataset.nodes).toBe("1");
    // One build of the graph (its note list read once) for the three keys.
    expect(builds.mock.calls.length).toBeLessThanOrEqual(2);
    expect(canvas().getAttribute("aria-label")).toBe("Graph of the vault: 1 node and 0 links. Arrow keys pan, plus and minus zoom, 0 fits.");
  });

  it("rebuilds once 400 ms after the last of several index changes", async () => {
    const { canvas, engine: vault } = await mount({ "a.md": "" }, { local: false });
    expect(canvas().dataset.nodes).toBe("1");
    vi.useRealTimers();
    const pause = (ms: number) => act(async () => void (await new Promise((resolve) => setTimeout(resolve, ms))));
    for (let index = 0; index < 5; index += 1) {
      await act(async () => void (await vault.saveNote(`n${index}.md`, "[[a]]", { expectedMtimeMs: null })));
      await pause(100);
    }
    // The index's last change settles 400 ms later, not before.
    expect(canvas().dataset.nodes).toBe("1");
    await pause(450);
    expect(canvas().dataset.nodes).toBe("6");
  });

  it("shows what an empty graph means", async () => {
    await mount({}, { local: false });
    expect(view!.container.querySelector(".cr-graph__empty")!.textContent).toContain("Nothing to show yet");
    await closeMounted();
    await mount({ "a.md": "" }, { local: false, search: "zzz" });
    expect(view!.container.querySelector(".cr-graph__empty")!.textContent).toContain("No notes match");
    await closeMounted();
    await mount({ "a.md": "" }, { local: true });
    expect(view!.container.querySelector(".cr-graph__empty")!.textContent).toContain("No note to centre on");
  });

  it("offers a new group until there are twelve", async () => {
    const groups = Array.from({ length: 13 }, (_, index) => ({ query: `q${index}`, color: "#abcdef" }));
    await mount({ "a.md": "" }, { local: false, panelOpen: true, colorGroups: groups });
    const button = [...view!.container.querySelectorAll("button")].find((each) => each.textContent === "New group")!;
    expect(button.disabled).toBe(true);
    expect(view!.container.querySelectorAll(".cr-graph__group")).toHaveLength(12);
  });
});
