// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { click, panelHarness, texts, until } from "./panel-harness";

const { open, mount } = panelHarness();

describe("backlinks panel", () => {
  it("lists linked mentions, finds unlinked ones after opening the section, and links one on disk", async () => {
    const { current, show } = await open(
      { "Plans.md": "# Plans\n", "A.md": "See [[Plans]]\n", "B.md": "Plans are good\n" },
      "Plans.md",
    );
    const panel = mount(current, "backlinks");
    expect(texts(panel, ".crp-link__section-label")).toEqual(["Linked mentions", "Unlinked mentions"]);
    expect(texts(panel, ".crp-link__file-title")).toEqual(["A"]);
    expect(texts(panel, ".crp-link__mention .crp-mark")).toEqual(["[[Plans]]"]);
    click(panel.querySelectorAll(".crp-link__section")[1]);
    await until(() => texts(panel, ".crp-link__file-title").includes("B"));
    expect(texts(panel, ".crp-link__unlinked .crp-mark")).toEqual(["Plans"]);
    const link = panel.querySelector('button[aria-label="Link mention in B, line 1"]');
    expect(link).not.toBeNull();
    click(link);
    await until(() => show.mock.calls.length > 0);
    expect(show.mock.calls[0]![0]).toBe("Linked “Plans” in B");
    expect((await current.vault.readNote("B.md")).content).toBe("[[Plans]] are good\n");
  });

  it("outgoing links: one row per target, and Create writes the missing note", async () => {
    const { current, show } = await open({ "Source.md": "[[Plans#Q3]] [[plans#Q3]] [[Projects/New idea]]\n", "Projects/x.md": "" }, "Source.md");
    const panel = mount(current, "outgoing-links");
    expect(texts(panel, ".crp-link__file-title")).toEqual(["Plans#Q3", "Projects/New idea"]);
    expect(texts(panel, ".crp-count")).toContain("×2");
    click(panel.querySelector('button[aria-label="Create Projects/New idea"]'));
    await until(() => show.mock.calls.length > 0);
    expect(show.mock.calls[0]![0]).toBe("Created “New idea”");
    expect(current.vault.getEntry("Projects/New idea.md")).toBeDefined();
  });

  it("refuses to create a note outside the vault or in its reserved folder, and writes nothing", async () => {
    const { current, show } = await open({ "Source.md": "[x](../x.md) [y](.corvane/y.md)\n" }, "Source.md");
    const panel = mount(current, "outgoing-links");
    const labels = texts(panel, ".crp-link__file-title");
    for (const label of labels) {
      show.mockClear();
      click(panel.querySelector(`button[aria-label="Create ${label}"]`));
      await until(() => show.mock.calls.length > 0);
      expect(show.mock.calls[0]![0]).toMatch(new RegExp(`^Could not create “${label!.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}”: .+`));
      expect(show.mock.calls[0]![1]).toEqual({ kind: "error" });
    }
    expect(labels.length).toBe(2);
    expect(current.vault.allFiles().map((file) => file.path)).toEqual(["Source.md"]);
  });
});
