// @vitest-environment jsdom
import type { UnlinkedMention } from "@corvane/vault-engine";
import { act, useState } from "react";
import { afterEach, expect, it, vi } from "vitest";
import { useUnlinkedMentions, type UnlinkedMentionsState } from "../src/panels/backlinks/useUnlinkedMentions";
import { render, type Mounted } from "../../ui/test/render";

let view: Mounted | null = null;
afterEach(() => {
  view?.unmount();
  view = null;
  vi.useRealTimers();
});

const mention = (source: string): UnlinkedMention => ({ source, sourceTitle: source, line: 0, start: 0, end: 5, context: "Plans" });

it("searches once 250 ms after the last change, keeps the previous list meanwhile, and retries after a failure", async () => {
  vi.useFakeTimers();
  const answers: Array<() => Promise<UnlinkedMention[]>> = [
    async () => [mention("A.md")],
    async () => [mention("B.md")],
    async () => {
      throw new Error("index busy");
    },
    async () => [mention("C.md")],
  ];
  const search = vi.fn((_path: string) => answers.shift()!());
  let latest: UnlinkedMentionsState | null = null;
  let bump: () => void = () => undefined;
  function Probe() {
    const [version, setVersion] = useState(0);
    bump = () => setVersion((value) => value + 1);
    latest = useUnlinkedMentions({ getUnlinkedMentions: search }, "Plans.md", version);
    return null;
  }
  view = render(<Probe />);
  const state = () => latest!;
  await act(async () => void (await vi.advanceTimersByTimeAsync(249)));
  expect(search).not.toHaveBeenCalled();
  await act(async () => void (await vi.advanceTimersByTimeAsync(1)));
  expect(search).toHaveBeenCalledTimes(1);
  expect(state().mentions!.map((item) => item.source)).toEqual(["A.md"]);

  // Two changes 100 ms apart: the first wait is cancelled, the list stays until the one search answers.
  act(() => bump());
  await act(async () => void (await vi.advanceTimersByTimeAsync(100)));
  act(() => bump());
  await act(async () => void (await vi.advanceTimersByTimeAsync(200)));
  expect(search).toHaveBeenCalledTimes(1);
  expect(state().pending).toBe(true);
  expect(state().mentions!.map((item) => item.source)).toEqual(["A.md"]);
  await act(async () => void (await vi.advanceTimersByTimeAsync(50)));
  expect(search).toHaveBeenCalledTimes(2);
  expect(state().mentions!.map((item) => item.source)).toEqual(["B.md"]);

  act(() => bump());
  await act(async () => void (await vi.advanceTimersByTimeAsync(250)));
  expect(state().error).toBe("index busy");
  expect(state().mentions!.map((item) => item.source)).toEqual(["B.md"]);
  act(() => state().retry());
  await act(async () => void (await vi.advanceTimersByTimeAsync(250)));
  expect(search).toHaveBeenCalledTimes(4);
  expect(state().error).toBeNull();
  expect(state().mentions!.map((item) => item.source)).toEqual(["C.md"]);
});
