// @vitest-environment jsdom
import { MemoryVaultFs } from "@corvane/shared-types";
import { createVaultEngine } from "@corvane/vault-engine";
import { sendEditorDirty } from "@corvane/core";
import { expect, it } from "vitest";
import { isEditorDirty } from "../src/panels/backlinks/editorDirtyRegistry";
import { linkMention } from "../src/panels/backlinks/linkMention";

it("refuses to link in a note an editor made dirty before any panel was shown, and writes nothing", async () => {
  // The registry is installed when its module loads, as at the page's start; no panel exists here.
  sendEditorDirty("A.md", true);
  const fs = new MemoryVaultFs({ "Plans.md": "", "A.md": "About Plans\n" });
  const vault = createVaultEngine({ fs, name: "Vault" });
  await vault.open();
  const [mention] = await vault.getUnlinkedMentions("Plans.md");
  expect(await linkMention(vault, "Plans.md", mention!)).toEqual({
    ok: false,
    reason: "dirty",
    message: "“A” has unsaved changes in the editor. Save it first, then link the mention.",
  });
  expect(await fs.readText("A.md")).toBe("About Plans\n");

  sendEditorDirty("A.md", false);
  expect(isEditorDirty("A.md")).toBe(false);
  expect(await linkMention(vault, "Plans.md", mention!)).toMatchObject({ ok: true, after: "[[Plans]]" });
  expect(await fs.readText("A.md")).toBe("About [[Plans]]\n");
});

it("also refuses while the engine records unsaved editor text for the source, with no signal sent", async () => {
  const fs = new MemoryVaultFs({ "Plans.md": "", "B.md": "More Plans\n" });
  const vault = createVaultEngine({ fs, name: "Vault" });
  await vault.open();
  const [mention] = await vault.getUnlinkedMentions("Plans.md");
  vault.markDirty("B.md", true);
  expect(isEditorDirty("B.md")).toBe(false);
  expect(await linkMention(vault, "Plans.md", mention!)).toMatchObject({ ok: false, reason: "dirty" });
  expect(await fs.readText("B.md")).toBe("More Plans\n");
  vault.markDirty("B.md", false);
  expect(await linkMention(vault, "Plans.md", mention!)).toMatchObject({ ok: true, after: "[[Plans]]" });
});
