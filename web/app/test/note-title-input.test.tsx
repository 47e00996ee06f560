// @vitest-environment jsdom
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { NoteTitleInput } from "../src/markdownView/NoteTitleInput";
import { openDocumentVault } from "./document-fixtures";

let host: HTMLElement;
let root: Root;

beforeEach(() => {
  (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
  host = document.body.appendChild(document.createElement("div"));
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
  vi.useRealTimers();
});

async function commit(name: string): Promise<void> {
  const input = host.querySelector("input")!;
  await act(async () => {
    const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
    setValue.call(input, name);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
  await act(async () => {
    input.focus();
    input.blur();
  });
  await act(() => new Promise((done) => setTimeout(done, 50)));
}

it.each([
  ["   ", null],
  ["A", null],
  ["a#b", 'A note name cannot contain \\ / : * ? " < > | # ^ [ ]'],
  ["Taken", "Destination already exists: Taken.md"],
])("a title of %j renames nothing (notice %j)", async (name, notice) => {
  vi.useFakeTimers({ toFake: ["Date"] });
  const { engine, fs } = await openDocumentVault({ "A.md": "a", "Taken.md": "t" });
  vi.useRealTimers();
  const shown: string[] = [];
  const ctx = { vault: engine, notices: { show: (message: string) => void shown.push(message) } };
  await act(async () => root.render(<NoteTitleInput path="A.md" ctx={ctx} flush={() => Promise.resolve()} />));
  await commit(name);
  if (notice === null) expect(shown).toEqual([]);
  else expect(shown[0]).toContain(notice);
  expect(host.querySelector("input")!.value).toBe("A");
  expect([await fs.text("A.md"), await fs.text("Taken.md")]).toEqual(["a", "t"]);
});
