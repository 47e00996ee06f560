// @vitest-environment jsdom
import { createAppPlatform, leafEditorStateOf, setLeafEditorState, viewRegistry, type ViewProps } from "@corvane/core";
import { detectPlatform } from "@corvane/shared-types";
import { afterEach, describe, expect, it, vi } from "vitest";
import { openSession, type Session } from "../src/session/session";
import { SessionProvider } from "../src/session/SessionProvider";
import { LeafHost } from "../src/workspace/LeafHost";
import { inAct, render, type Mounted } from "../../ui/test/render";
import { memoryConfig, memoryHost, memoryVault } from "../../core/test/support/memoryHost";

let session: Session | null = null;
let view: Mounted | null = null;
const removers: (() => void)[] = [];
afterEach(async () => {
  view?.unmount();
  view = null;
  for (const remove of removers.splice(0)) remove();
  await session?.dispose().catch(() => undefined);
  session = null;
  vi.restoreAllMocks();
});

async function open(files: Record<string, string>): Promise<Session> {
  const vault = memoryVault("a", files);
  const platform = createAppPlatform({ host: memoryHost([vault]).host, info: detectPlatform(), config: memoryConfig({}).store, window: null });
  session = await openSession(await platform.openVault("a"), platform, { notices: { show: vi.fn() } });
  return session;
}

function leafOf(type: string, state: Record<string, unknown> = {}) {
  const view = { type, state };
  return { id: "lf_test", view, history: [view], historyIndex: 0 };
}

function mount(current: Session, type: string, state: Record<string, unknown> = {}, inSidebar = false): Mounted {
  view = render(
    <SessionProvider session={current}>
      <LeafHost leaf={leafOf(type, state)} active inSidebar={inSidebar} />
    </SessionProvider>,
  );
  return view;
}

describe("LeafHost", () => {
  it("shows a placeholder naming an unregistered type, as text", async () => {
    const current = await open({ "a.md": "x" });
    const mounted = mount(current, "bases<b>", { file: "Tasks.base" });
    const leaf = mounted.container.querySelector(".sh-leaf")!;
    expect(leaf.getAttribute("data-view")).toBe("bases<b>");
    expect(leaf.getAttribute("data-leaf-id")).toBe("lf_test");
    expect(leaf.textContent).toContain("This view is not available");
    expect(leaf.textContent).toContain('Nothing is registered for "bases<b>". It may belong to a plugin that is not enabled.');
    expect(leaf.querySelector("b")).toBeNull();
  });

  it("shows a switched-off module's notice and the view again once it is back on", async () => {
    const current = await open({ "a.md": "x" });
    removers.push(
      viewRegistry.register({
        type: "graph",
        title: () => "Graph view",
        icon: "graph",
        component: ({ state }: ViewProps) => <p>graph {String(state.local)}</p>,
        placement: "both",
        module: "graph",
      }),
    );
    current.settings.update({ modules: { graph: false } });
    const mounted = mount(current, "graph", { local: false });
    expect(mounted.container.textContent).toContain("Graph view is turned off");
    expect(mounted.container.textContent).toContain("You can turn it back on in Settings, under Core modules.");
    inAct(() => current.settings.update({ modules: { graph: true } }));
    expect(mounted.container.textContent).toBe("graph false");
  });

  it("keeps a throwing view inside its tab and retries it for another file", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const current = await open({ "Plan.md": "x", "Other.md": "y" });
    const Plan = ({ state }: ViewProps) => {
      if (state.file === "Plan.md") throw new Error("cannot draw the plan");
      return <p>{`showing ${String(state.file)}`}</p>;
    };
    removers.push(viewRegistry.register({ type: "plan-test", title: () => "Plan", icon: "file", component: Plan, placement: "main" }));
    const mounted = mount(current, "plan-test", { file: "Plan.md" });
    expect(mounted.container.querySelector(".cr-view-error")?.textContent).toContain("Plan hit a problem.");
    mounted.rerender(
      <SessionProvider session={current}>
        <LeafHost leaf={leafOf("plan-test", { file: "Other.md" })} active inSidebar={false} />
      </SessionProvider>,
    );
    expect(mounted.container.textContent).toBe("showing Other.md");
  });

  it("gives a view its props: active only outside sidebars, and setState patching the leaf", async () => {
    const current = await open({ "a.md": "x" });
    const leafId = current.workspace.activeLeafId();
    let props: ViewProps | null = null;
    removers.push(
      viewRegistry.register({
        type: "probe",
        title: () => "Probe",
        icon: "file",
        component: (given: ViewProps) => {
          props = given;
          return null;
        },
        placement: "both",
      }),
    );
    view = render(
      <SessionProvider session={current}>
        <LeafHost leaf={{ ...leafOf("probe"), id: leafId }} active inSidebar />
      </SessionProvider>,
    );
    expect(props!.active).toBe(false);
    expect(props!.inSidebar).toBe(true);
    expect(props!.app).toBe(current.ctx);
    props!.setState({ mark: 1 });
    const main = current.workspace.getState().main;
    expect(main.type === "tabs" ? main.leaves[0]!.view.state : null).toEqual({ mark: 1 });
  });
});

describe("session end", () => {
  it("clears what editors published after the vault-closed event", async () => {
    const current = await open({ "a.md": "x" });
    setLeafEditorState("lf_x", { words: 3 });
    let seenAtClose: number | undefined;
    current.ctx.events.on("vault-closed", () => {
      seenAtClose = leafEditorStateOf("lf_x").words;
    });
    await current.dispose();
    session = null;
    expect(seenAtClose).toBe(3);
    expect(leafEditorStateOf("lf_x")).toEqual({});
  });
});
