// @vitest-environment jsdom
import type { TrashEntry } from "@corvane/vault-engine";
import { act } from "react";
import { describe, expect, it, vi } from "vitest";
import type { Session } from "../src/session/session";
import { click, panelHarness, texts, until } from "./panel-harness";
import { deleteOneQuestion, emptiedNotice, emptyQuestion, sortTrash, trashDetail, trashTitle } from "../src/panels/trash/trashTexts";

const harness = panelHarness();
const { open } = harness;
const mount = (current: Session, state: Record<string, unknown> = {}) => harness.mount(current, "trash", state);

describe("trash texts", () => {
  const entry = (originalPath: string, trashedAt: number, kind: "file" | "dir" = "file", size = 2048): TrashEntry => ({ id: originalPath, originalPath, trashedAt, kind, size });

  it("sorts newest first with ties by path, and words rows, titles and questions", () => {
    expect(sortTrash([entry("b.md", 5), entry("c.md", 9), entry("a.md", 5)]).map((item) => item.originalPath)).toEqual(["c.md", "a.md", "b.md"]);
    const now = Date.now();
    expect(trashDetail(entry("Notes/a.md", now - 120_000), now)).toBe("Notes · 2 min ago · 2 KB");
    expect(trashDetail(entry("Old", now, "dir"), now)).toBe("just now · folder");
    expect(deleteOneQuestion(entry("Old", now, "dir"))).toBe("Permanently delete “Old” and everything in it? This cannot be undone.");
    expect(deleteOneQuestion(entry("x/a.md", now))).toBe("Permanently delete “a.md”? This cannot be undone.");
    expect(emptyQuestion(1)).toEqual({ message: "Permanently delete the 1 item in the trash? This cannot be undone.", confirm: "Delete 1 item" });
    expect(emptyQuestion(3)).toEqual({ message: "Permanently delete all 3 items in the trash? This cannot be undone.", confirm: "Delete 3 items" });
    expect([trashTitle(0), trashTitle(1), trashTitle(2), emptiedNotice(1)]).toEqual(["Trash", "Trash · 1 item", "Trash · 2 items", "Emptied the trash (1 item)"]);
  });
});

describe("trash panel", () => {
  it("shows a note deleted elsewhere at the top, restores under a free name when the original is taken", async () => {
    const { current, show } = await open({ "a.md": "A", "Old/b.md": "B" });
    const panel = mount(current);
    await until(() => panel.textContent!.includes("Trash is empty"));
    await act(async () => void (await current.vault.trash("Old")));
    await until(() => texts(panel, ".crp-trash__row-name").length === 1);
    await act(async () => void (await current.vault.trash("a.md")));
    await until(() => texts(panel, ".crp-trash__row-name").length === 2);
    expect(texts(panel, ".crp-trash__row-name")[0]).toBe("a.md");
    expect(texts(panel, ".crp-trash__row-detail")[1]).toBe("just now · folder");
    expect(panel.querySelector(".crp-toolbar__title")!.textContent).toBe("Trash · 2 items");

    await act(async () => void (await current.vault.createNote({ name: "a" })));
    click(panel.querySelector('button[aria-label="Restore a.md"]'));
    await until(() => show.mock.calls.length > 0);
    expect(show.mock.calls[0]![0]).toBe("Restored as “a 1.md” (the original name was taken)");
    await until(() => texts(panel, ".crp-trash__row-name").length === 1);

    click(panel.querySelector('button[aria-label="Delete Old permanently"]'));
    expect(panel.querySelector(".crp-confirm__message")!.textContent).toBe("Permanently delete “Old” and everything in it? This cannot be undone.");
    click([...panel.querySelectorAll(".crp-confirm button")].find((button) => button.textContent === "Delete permanently"));
    await until(() => panel.textContent!.includes("Trash is empty"));
    expect(show.mock.calls.at(-1)![0]).toBe("Deleted “Old” permanently");
  });

  it("advances relative times every minute while open", async () => {
    const { current } = await open({ "a.md": "A" });
    await current.vault.trash("a.md");
    vi.useFakeTimers({ toFake: ["setInterval", "Date"] });
    const panel = mount(current);
    await until(() => texts(panel, ".crp-trash__row-detail")[0] === "just now · 1 B");
    await act(async () => void vi.advanceTimersByTime(5 * 60_000));
    expect(texts(panel, ".crp-trash__row-detail")[0]).toBe("5 min ago · 1 B");
  });
});
