// @vitest-environment jsdom
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { act } from "react";
import { createRoot } from "react-dom/client";
import { ConflictDiff, flushAllNoteDocuments, installFlushOnHide } from "../src/document";
import { elapse, openDocument, openDocumentVault, useDocumentTimers } from "./document-fixtures";

beforeEach(useDocumentTimers);
afterEach(() => {
  vi.useRealTimers();
});

it("saves every open note when the page hides, and once per page however often it is installed", async () => {
  const { engine, fs } = await openDocumentVault({ "a.md": "a", "b.md": "b" });
  const first = await openDocument(engine, "a.md");
  const second = await openDocument(engine, "b.md");
  const uninstall = installFlushOnHide();
  const again = installFlushOnHide();
  const saves = vi.spyOn(engine, "saveNote");
  first.pane.type("1");
  second.pane.type("2");
  window.dispatchEvent(new Event("pagehide"));
  await elapse(0);
  expect([await fs.text("a.md"), await fs.text("b.md")]).toEqual(["a1", "b2"]);
  expect(saves).toHaveBeenCalledTimes(2);

  first.pane.type("!");
  await flushAllNoteDocuments();
  expect(await fs.text("a.md")).toBe("a1!");
  again();
  uninstall();
  await first.release();
  await second.release();
});

it("lists the differences as text, with signs and a legend", async () => {
  vi.useRealTimers();
  const host = document.createElement("div");
  const root = createRoot(host);
  await act(async () => root.render(<ConflictDiff disk={"<b>x</b>\n\nsame"} mine={"<b>y</b>\n\nsame"} />));
  expect(host.querySelector("[role=group]")!.getAttribute("aria-label")).toBe("Differences between the version on disk and your version");
  expect(host.querySelector(".cr-diff-legend")!.textContent).toBe("On disk Your version 2 changed lines");
  expect(host.querySelector("b")).toBeNull();
  const rows = [...host.querySelectorAll(".cr-diff-line")].map((row) => [row.className, row.textContent]);
  expect(rows).toEqual([
    ["cr-diff-line cr-diff-del", "\u2212<b>x</b>"],
    ["cr-diff-line cr-diff-add", "+<b>y</b>"],
    ["cr-diff-line cr-diff-same", " \u00a0"],
    ["cr-diff-line cr-diff-same", " same"],
  ]);
  act(() => root.unmount());
});
