import { createAppPlatform } from "@corvane/core";
import { detectPlatform } from "@corvane/shared-types";
import { act } from "react";
import { afterAll, afterEach, beforeAll, vi } from "vitest";
import { openSession, type Session } from "../src/session/session";
import { SessionProvider } from "../src/session/SessionProvider";
import { LeafHost } from "../src/workspace/LeafHost";
import { registerAllViews } from "../src/views/registerAllViews";
import { render, type Mounted } from "../../ui/test/render";
import { memoryConfig, memoryHost, memoryVault } from "../../core/test/support/memoryHost";

/**
 * One panel at a time drawn through the real leaf host over a session on a
 * memory vault. Registers every view for the file and disposes the session and
 * the drawing after each test.
 */
export function panelHarness() {
  let session: Session | null = null;
  let view: Mounted | null = null;
  let unregister: () => void = () => undefined;
  beforeAll(() => {
    unregister = registerAllViews();
  });
  afterAll(() => unregister());
  afterEach(async () => {
    vi.useRealTimers();
    view?.unmount();
    view = null;
    await session?.dispose().catch(() => undefined);
    session = null;
  });

  return {
    /** Opens a session on a vault of `files`, with `active` opened when given. */
    async open(files: Record<string, string>, active?: string) {
      const vault = memoryVault("a", files);
      const platform = createAppPlatform({ host: memoryHost([vault]).host, info: detectPlatform(), config: memoryConfig({}).store, window: null });
      const show = vi.fn();
      session = await openSession(await platform.openVault("a"), platform, { notices: { show } });
      if (active !== undefined) session.workspace.openFile(active);
      return { current: session, show };
    },
    /** Draws the view `type` in a sidebar leaf; answers its container. */
    mount(current: Session, type: string, state: Record<string, unknown> = {}): HTMLElement {
      const view0 = { type, state };
      view = render(
        <SessionProvider session={current}>
          <LeafHost leaf={{ id: "lf_panel", view: view0, history: [view0], historyIndex: 0 }} active={false} inSidebar />
        </SessionProvider>,
      );
      return view.container;
    },
    /** Removes the drawn panel now. */
    unmount() {
      view?.unmount();
      view = null;
    },
  };
}

/** Waits, letting React run, until `check` holds. */
export async function until(check: () => boolean, timeoutMs = 5_000): Promise<void> {
  const start = Date.now();
  while (!check()) {
    if (Date.now() - start > timeoutMs) throw new Error("timed out");
    await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
  }
}

export const click = (element: Element | null | undefined) => act(() => (element as HTMLElement).click());
export const texts = (root: ParentNode, selector: string) => [...root.querySelectorAll(selector)].map((element) => element.textContent);
