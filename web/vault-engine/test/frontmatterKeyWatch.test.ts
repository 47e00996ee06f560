import { MemoryVaultFs } from "@corvane/shared-types";
import { describe, expect, it } from "vitest";
import { createVaultEngine } from "../src/index";

const KEYS = ["remind", "Remind"];

const note = (key: string | null, body = "Text.") => (key === null ? `${body}\n` : `---\n${key}: 2026-12-20 09:00\n---\n${body}\n`);

function vaultOf(count: number): Record<string, string> {
  const files: Record<string, string> = {};
  for (let index = 0; index < count; index++) files[`n${String(index).padStart(2, "0")}.md`] = note(index % 3 === 0 ? "remind" : index % 7 === 0 ? "Remind" : "other");
  return files;
}

// What a walk over every note finds, by a reading of each note's own frontmatter.
const walked = (engine: ReturnType<typeof createVaultEngine>, keys = KEYS) =>
  engine
    .allNotes()
    .filter((record) => keys.some((key) => Object.hasOwn(record.frontmatter, key)))
    .map((record) => record.path);

describe("notes found by frontmatter key", () => {
  it("are found in slices and kept as notes are saved, created, renamed and trashed, also while the slices wait", async () => {
    // A clock that moves a whole slice between two looks: the walk gives way after every note.
    let now = 0;
    const engine = createVaultEngine({ fs: new MemoryVaultFs(vaultOf(30)), name: "Vault", monotonic: () => (now += 1000) });
    await engine.open();
    const walk = engine.findFrontmatterKey(KEYS);
    // Changes while the walk waits: before and after the place it has reached.
    await engine.saveNote("n00.md", note(null));
    await engine.saveNote("n29.md", note("remind"));
    await engine.saveNote("n01.md", note("Remind"));
    await walk;
    expect(engine.notesWithFrontmatterKey(KEYS).map((record) => record.path)).toEqual(walked(engine));

    // Changes after the walk, answered from what it kept.
    await engine.createNote({ folder: "", name: "fresh", content: note("remind") });
    await engine.rename("n03.md", "moved/n03.md");
    await engine.trash("n06.md");
    await engine.saveNote("n09.md", note("other"));
    const found = engine.notesWithFrontmatterKey(KEYS).map((record) => record.path);
    expect(found).toEqual(walked(engine));
    expect(found).toEqual(expect.arrayContaining(["fresh.md", "moved/n03.md", "n01.md", "n29.md"]));
    expect(found).not.toContain("n06.md");
    expect(found).not.toContain("n09.md");
    expect(found).not.toContain("n00.md");
    await engine.close();
  });

  it("are found in one walk when asked before any slices ran, and a walk after that has nothing to do", async () => {
    const engine = createVaultEngine({ fs: new MemoryVaultFs(vaultOf(12)), name: "Vault" });
    await engine.open();
    expect(engine.notesWithFrontmatterKey(KEYS).map((record) => record.path)).toEqual(walked(engine));
    await engine.findFrontmatterKey(KEYS);
    await engine.saveNote("n02.md", note("Remind"));
    expect(engine.notesWithFrontmatterKey(KEYS).map((record) => record.path)).toEqual(walked(engine));
    // Each set of keys is kept apart.
    expect(engine.notesWithFrontmatterKey(["other"]).map((record) => record.path)).toEqual(walked(engine, ["other"]));
    expect(walked(engine, ["other"])).not.toContain("n02.md");
    await engine.close();
  });
});
