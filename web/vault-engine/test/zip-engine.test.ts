import { describe, expect, it } from "vitest";
import { MemoryVaultFs } from "@corvane/shared-types";
import { createVaultEngine } from "@corvane/vault-engine";
import { buildZip, createBackup, importZip, restoreBackup } from "../src/zip/index";
import { engineAsArchiveEngine } from "./fixtures/zip/engineArchiveHost";
import { eventsNamed, recordEvents } from "./engineFixtures";
import { engineInternals } from "../src/engineInternals";

const encode = (value: string) => new TextEncoder().encode(value);

async function openEngine(files: Record<string, string>) {
  const fs = new MemoryVaultFs(files);
  const engine = createVaultEngine({ fs, name: "Engine vault" });
  await engine.open();
  const journal: string[] = [];
  return { fs, engine, journal, archive: engineAsArchiveEngine(engine, journal) };
}

describe("archives over the real engine", () => {
  it("indexes an import quietly and counts the links it leaves unresolved", async () => {
    const { engine, archive } = await openEngine({ "Home.md": "[[Imported notes/Inbox/a]]" });
    const log = recordEvents(engine);
    const zip = await buildZip([
      { path: "Inbox/a.md", data: encode("links to [[b]] and [[nowhere]]") },
      { path: "Inbox/b.md", data: encode("# B") },
      { path: "Inbox/pic.png", data: encode("png") },
    ]);
    const report = await importZip(archive, zip, "notes");
    engine.flushUpdated();
    expect(report).toMatchObject({ destination: "Imported notes", copied: 3, notes: 2, attachments: 1, unresolvedLinks: 1 });
    expect(engine.allNotes().map((note) => note.path).sort()).toEqual([
      "Home.md",
      "Imported notes/Inbox/a.md",
      "Imported notes/Inbox/b.md",
    ]);
    expect(eventsNamed(log, "file-created")).toEqual([]);
    const updated = (eventsNamed(log, "index-updated") as { changed: string[] }[]).flatMap((event) => event.changed);
    expect(updated).toEqual(expect.arrayContaining(["Imported notes/Inbox/a.md", "Imported notes/Inbox/pic.png", "Imported notes"]));
    expect(eventsNamed(log, "index-progress")).toEqual([{ done: 3, total: 3 }]);
  });

  it("restores a backup over the vault, reloading its settings and reporting the changed notes", async () => {
    const { fs, engine, archive, journal } = await openEngine({ "Plan.md": "v1", "Keep.md": "same" });
    await engine.updateConfig({ linkFormat: "markdown" });
    const backup = await createBackup(archive, { includeCorvaneData: true });

    await engine.updateConfig({ linkFormat: "wikilink" });
    await fs.writeText("Plan.md", "v2");
    await engineInternals(engine).reconcileOne("Plan.md", { external: true, quiet: true });
    const log = recordEvents(engine);

    const result = await restoreBackup(archive, backup.data, { mode: "overwrite" });
    expect(result).toEqual({ restored: 2, destination: "", warnings: [] });
    expect(engine.config.linkFormat).toBe("markdown");
    expect(await fs.readText("Plan.md")).toBe("v1");
    expect(journal).toEqual(["snapshot .corvane/config.json forced", "snapshot Plan.md forced"]);
    expect(eventsNamed(log, "file-modified")).toEqual([{ path: "Plan.md", external: false }]);
  });

  it("runs every archive operation through the engine itself, with real snapshots of overwritten files", async () => {
    const { fs, engine } = await openEngine({ "Plan.md": "v1", "Other/x.md": "[[Plan]]" });
    const backup = await engine.createBackup();
    expect(backup.fileCount).toBe(2);

    await engine.saveNote("Plan.md", "v2", { snapshot: false });
    expect(await engine.restoreBackup(backup.data, { mode: "overwrite" })).toMatchObject({ restored: 1, destination: "" });
    expect(await fs.readText("Plan.md")).toBe("v1");
    const history = await engine.listSnapshots("Plan.md");
    expect(await Promise.all(history.map((snapshot) => engine.readSnapshot(snapshot.id)))).toEqual(["v2"]);

    const exported = await engine.exportZip();
    const report = await engine.importZip(exported, "copy");
    expect(report).toMatchObject({ destination: "Imported copy", copied: 2, notes: 2 });
    expect(engine.resolveLink("Imported copy/Other/x.md", "Plan").path).toBe("Plan.md");

    const other = new MemoryVaultFs({ "From elsewhere.md": "hi" });
    expect((await engine.importFromFs(other, "other")).copied).toBe(1);
    expect(engine.getNote("Imported other/From elsewhere.md")).toBeDefined();
  });
});
