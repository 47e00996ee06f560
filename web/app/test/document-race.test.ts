import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { VaultError, type FileEntry, type WriteOptions } from "@corvane/shared-types";
import { mulberry32 } from "@corvane/core";
import { createVaultEngine } from "@corvane/vault-engine";
import { TestVaultFs } from "../../vault-engine/test/engineFixtures";
import { DRAFT_FOLDER, readDraft, type ConflictChoice } from "../src/document";
import { elapse, openDocument, useDocumentTimers } from "./document-fixtures";

beforeEach(useDocumentTimers);
afterEach(() => {
  vi.useRealTimers();
});

const NOTE = "Plan.md";
const ROUNDS = 200;
const SEED = 20240501;

/**
 * A vault that checks every write of the note: the text it replaces must be
 * one the editor has shown or written itself, or be kept in a conflict copy
 * or a snapshot.
 */
class GuardedVaultFs extends TestVaultFs {
  /** Texts the editor held or wrote. */
  readonly ownTexts = new Set<string>();
  readonly lost: string[] = [];

  override async writeText(path: string, text: string, options?: WriteOptions): Promise<FileEntry> {
    const before = path === NOTE && (await this.memory.stat(NOTE)) !== null ? await this.memory.readText(NOTE) : null;
    const written = await super.writeText(path, text, options);
    if (before !== null && before !== text && !this.ownTexts.has(before) && !(await this.keptTexts()).has(before)) this.lost.push(before);
    if (path === NOTE) this.ownTexts.add(text);
    return written;
  }

  /** Texts of every file beside the note and its drafts: conflict copies and snapshots. */
  async keptTexts(): Promise<Set<string>> {
    const texts = new Set<string>();
    for (const entry of await this.memory.list("", { recursive: true })) {
      if (entry.kind !== "file" || entry.path === NOTE || entry.path.startsWith(DRAFT_FOLDER + "/")) continue;
      texts.add(await this.memory.readText(entry.path));
    }
    return texts;
  }
}

it("never overwrites unseen outside text and never loses the last local text, over 200 seeded rounds", async () => {
  const random = mulberry32(SEED);
  const pick = <T>(items: readonly T[]): T => items[Math.floor(random() * items.length)];
  const now = () => Date.now();
  const fs = new GuardedVaultFs({ [NOTE]: "start" }, now);
  const engine = createVaultEngine({ fs, name: "Race", now, monotonic: now });
  await engine.open();
  const { model, pane, release } = await openDocument(engine, NOTE, 300);
  const controller = model.controller;
  fs.ownTexts.add(model.serialize());
  model.onTextChange(() => fs.ownTexts.add(model.serialize()));
  let lastLocal = pane.doc.toString();
  const failure = new VaultError("IO", "Disk full");
  const log: string[] = [];

  for (let round = 0; round < ROUNDS; round++) {
    const action = pick(["edit", "edit", "edit", "outside", "touch", "delete", "recreate-outside", "fail", "heal", "clock", "wait", "resolve", "recreate", "recover"] as const);
    log.push(`${round}:${action}:${controller.getState().status}/${controller.getState().saveState}`);
    const exists = (await fs.memory.stat(NOTE)) !== null;
    switch (action) {
      case "edit":
        pane.type(`<${round}>`, Math.floor(random() * (pane.doc.length + 1)));
        lastLocal = pane.doc.toString();
        break;
      case "outside":
        if (exists) await fs.outsideWrite(NOTE, `outside ${round}`);
        break;
      case "touch":
        if (exists) await fs.outsideWrite(NOTE, await fs.memory.readText(NOTE));
        break;
      case "delete":
        if (exists) {
          await fs.memory.remove(NOTE);
          fs.emit({ kind: "delete", path: NOTE });
        }
        break;
      case "recreate-outside":
        if (!exists) await fs.outsideWrite(NOTE, `recreated ${round}`);
        break;
      case "fail":
        fs.failWrites.set(NOTE, failure);
        break;
      case "heal":
        fs.failWrites.clear();
        break;
      case "clock":
        vi.setSystemTime(Date.now() + Math.floor(random() * 600_000));
        break;
      case "wait":
        await elapse(Math.floor(random() * 3_000));
        break;
      case "resolve":
        await controller.resolveConflict(pick<ConflictChoice>(["keep-mine", "load-disk", "keep-both"])).catch(() => null);
        break;
      case "recreate":
        await controller.recreate();
        break;
      case "recover":
        await controller.recoverDraft();
        break;
    }
    await elapse(Math.floor(random() * 400));
    expect(pane.doc.toString(), log.join(" ")).toBe(model.text.toString());
    expect(fs.lost, log.join(" ")).toEqual([]);
  }

  fs.failWrites.clear();
  await elapse(5_000);
  const kept = await fs.keptTexts();
  const onDisk = (await fs.memory.stat(NOTE)) !== null ? await fs.memory.readText(NOTE) : null;
  const inEditorOrSafe = [onDisk, model.serialize()].includes(lastLocal) || kept.has(lastLocal);
  await release();
  const draft = await readDraft(fs, NOTE);
  expect(inEditorOrSafe || draft?.text === lastLocal, log.join(" ")).toBe(true);
  // After closing, the last local text is on disk, in a draft or in a conflict copy.
  const finalDisk = (await fs.memory.stat(NOTE)) !== null ? await fs.memory.readText(NOTE) : null;
  expect([finalDisk, draft?.text].includes(lastLocal) || (await fs.keptTexts()).has(lastLocal), log.join(" ")).toBe(true);
  expect(fs.lost).toEqual([]);
  await engine.close();
});
