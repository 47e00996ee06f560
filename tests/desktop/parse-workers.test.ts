// Opening a vault of a few hundred notes in the real window parses them in the
// page's worker pool (Web Workers loaded from the embedded assets under the
// content security policy); the index built from the workers' results answers
// backlinks, tags, properties and searches as parsing on the page would, and the
// index cache written from it opens the vault again without the workers.
import type { DesktopApp } from "./support/app";
import { closeNoteApp, makeNoteVault, openNote, SESSION, type NoteVault } from "./support/noteVault";

let vault: NoteVault;
let app: DesktopApp | null = null;

afterEach(async () => {
  await closeNoteApp(app);
  app = null;
  vault?.remove();
});

const NOTE_COUNT = 320;

function files(): Record<string, string> {
  const notes: Record<string, string> = {
    "Hub.md": "---\naliases: [Centre]\ncreated: 2025-01-02\nmeta:\n  __proto__: kept\n  owner: Ada\n---\n# Hub\n## Hub\nThe hub. ^top\n",
    "Windows.md": "\uFEFF---\r\ntags: [crlf]\r\n---\r\n# Carriage\r\n[[Hub#Hub|back]] and [[Centre]]\r\n",
  };
  for (let i = 0; i < NOTE_COUNT; i++) {
    notes[`Notes/Note ${i}.md`] = `---\ntags: [bulk${i % 3}]\nrank: ${i}\n---\n# Note ${i}\nLinks to [[Hub]] and [[Note ${(i + 1) % NOTE_COUNT}]]. Word${i} #inline/tag\n- [x] done\n`;
  }
  return notes;
}

/** What the page's engine says about the vault, as plain values. */
async function indexFacts(): Promise<Record<string, unknown>> {
  return app!.execute<Record<string, unknown>>(`
    const vault = ${SESSION}.vault;
    const hub = vault.getNote("Hub.md");
    const windows = vault.getNote("Windows.md");
    return {
      notes: vault.allNotes().length,
      hubBacklinks: vault.getBacklinks("Hub.md").length,
      tags: vault.allTags().map((tag) => tag.tag + ":" + tag.count).sort(),
      hub: { aliases: hub.aliases, created: hub.createdMs, headings: hub.headings.map((h) => h.slug), blocks: hub.blocks.map((b) => b.id),
        owner: hub.frontmatter.meta.owner, protoKey: Object.prototype.hasOwnProperty.call(hub.frontmatter.meta, "__proto__"),
        nullPrototype: Object.getPrototypeOf(hub.frontmatter.meta) === null },
      windows: { title: windows.title, links: windows.links.map((l) => [l.target, l.subpath && l.subpath.heading, l.alias, l.raw]), tags: windows.tags, bodyLine: windows.headings[0].line },
      search: vault.search("Word217").map((hit) => hit.path),
      note5: { tasks: [vault.getNote("Notes/Note 5.md").taskTotal, vault.getNote("Notes/Note 5.md").taskDone], rank: vault.getNote("Notes/Note 5.md").frontmatter.rank },
    };
  `);
}

describe("opening a vault of a few hundred notes", () => {
  it("parses them in the page's workers into the index parsing on the page gives", async () => {
    vault = makeNoteVault(files());
    ({ app } = await openNote(vault, "Hub.md"));
    const parsed = await app.execute<number>(`return window.__corvaneAutomation.parsePool()?.parsedCount ?? -1;`);
    // The page may parse a batch itself when it would otherwise wait; the workers parse the rest.
    expect(parsed).toBeGreaterThan(0);
    const facts = await indexFacts();
    expect(facts).toEqual({
      notes: NOTE_COUNT + 2,
      hubBacklinks: NOTE_COUNT + 1,
      tags: ["bulk0:107", "bulk1:107", "bulk2:106", "crlf:1", "inline/tag:320"],
      hub: { aliases: ["Centre"], created: Date.UTC(2025, 0, 2), headings: ["hub", "hub-1"], blocks: ["top"], owner: "Ada", protoKey: true, nullPrototype: true },
      windows: { title: "Carriage", links: [["Hub", "Hub", "back", "[[Hub#Hub|back]]"], ["Centre", null, null, "[[Centre]]"]], tags: ["crlf"], bodyLine: 3 },
      search: ["Notes/Note 217.md"],
      note5: { tasks: [1, 1], rank: 5 },
    });

    // The index cache written from these records opens the vault again with every note taken from it: no worker starts.
    await app.execute(`return ${SESSION}.vault.persistCache();`);
    expect(vault.read(".corvane/index-cache.json")).toContain("Notes/Note 217.md");
    await closeNoteApp(app);
    app = null;
    ({ app } = await openNote(vault, "Hub.md", { fresh: false }));
    expect(await app.execute<number>(`return window.__corvaneAutomation.parsePool()?.parsedCount ?? -1;`)).toBe(0);
    expect(await indexFacts()).toEqual(facts);
  });
});
