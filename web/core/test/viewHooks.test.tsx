// @vitest-environment jsdom
import { Emitter } from "@corvane/shared-types";
import { act } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { createWorkspaceStore, useActiveFile, useAsync, useVaultVersion, type AppEvents, type AsyncState, type SessionContext } from "../src/index";
import { render, type Mounted } from "../../ui/test/render";

let view: Mounted | null = null;
afterEach(() => {
  view?.unmount();
  view = null;
});

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

describe("useAsync", () => {
  it("ignores a superseded run's answer, keeps data on failure and wraps non-errors", async () => {
    const runs: ReturnType<typeof deferred<string>>[] = [];
    let seen: AsyncState<string> | null = null;
    function Probe({ query }: { query: string }) {
      seen = useAsync(() => {
        const run = deferred<string>();
        runs.push(run);
        return run.promise;
      }, [query]);
      return null;
    }
    view = render(<Probe query="a" />);
    expect(seen!.loading).toBe(true);
    view.rerender(<Probe query="b" />);
    await act(async () => runs[1]!.resolve("second"));
    await act(async () => runs[0]!.resolve("first, late"));
    expect(seen!.data).toBe("second");
    expect(seen!.loading).toBe(false);

    act(() => seen!.reload());
    expect(seen!.loading).toBe(true);
    expect(seen!.data).toBe("second");
    await act(async () => runs[2]!.reject("plain text"));
    expect(seen!.error).toBeInstanceOf(Error);
    expect(seen!.error!.message).toBe("plain text");
    expect(seen!.data).toBe("second");

    view.unmount();
    view = null;
    await act(async () => runs.at(-1)!.resolve("after unmount"));
  });
});

describe("vault and active-file hooks", () => {
  function fakeContext(indexed: Set<string>) {
    const engineEvents = new Emitter<{ "index-updated": { changed: string[] }; indexed: unknown }>();
    const vault = { events: engineEvents, getEntry: (path: string) => (indexed.has(path) ? { path } : undefined) };
    const workspace = createWorkspaceStore();
    const events = new Emitter<AppEvents>();
    return { ctx: { vault, workspace, events } as unknown as SessionContext, engineEvents };
  }

  it("counts index changes with one engine subscription, and keeps the last file while a view without one is active", () => {
    const indexed = new Set(["a.md", "b.md"]);
    const { ctx, engineEvents } = fakeContext(indexed);
    const seen: { version: number; sticky: string | null; plain: string | null }[] = [];
    function Probe() {
      const version = useVaultVersion(ctx);
      const sticky = useActiveFile(ctx);
      const plain = useActiveFile(ctx, { sticky: false });
      seen.push({ version, sticky, plain });
      return null;
    }
    view = render(
      <>
        <Probe />
        <Probe />
      </>,
    );
    const last = () => seen.at(-1)!;
    expect(last()).toEqual({ version: 0, sticky: null, plain: null });
    act(() => ctx.workspace.openFile("a.md"));
    expect(last()).toMatchObject({ sticky: "a.md", plain: "a.md" });
    act(() => ctx.workspace.openView({ type: "graph", state: {} }));
    expect(last()).toMatchObject({ sticky: "a.md", plain: null });
    act(() => {
      indexed.delete("a.md");
      engineEvents.emit("index-updated", { changed: ["a.md"] });
    });
    expect(last()).toMatchObject({ version: 1, sticky: null });
    view.unmount();
    view = null;
    // Every listener is gone once the last subscriber left.
    expect((engineEvents as unknown as { listeners: Map<string, Set<unknown>> }).listeners.get("index-updated")?.size ?? 0).toBe(0);
  });
});
