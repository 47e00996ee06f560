// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { act } from "react";
import { installBackStack } from "@corvane/ui";
import { DialogHost, createModalDialogs, createUiStore } from "../src/index";
import { key, render, type Mounted } from "../../ui/test/render";

let mounted: Mounted[] = [];
afterEach(() => {
  for (const view of mounted) view.unmount();
  mounted = [];
  document.body.replaceChildren();
});

function setup() {
  const store = createUiStore();
  const dialogs = createModalDialogs(store);
  const view = render(<DialogHost store={store} />);
  mounted.push(view);
  return { store, dialogs, view };
}

const dialog = () => document.querySelector<HTMLElement>('[role="dialog"]');
const title = () => dialog()?.querySelector(".cr-modal__title")?.textContent ?? null;
const button = (label: string) => [...dialog()!.querySelectorAll("button")].find((b) => b.textContent === label)!;
const settle = () => act(async () => undefined);

/** Types into an input as a user does, so React sees the change. */
function typeInto(input: HTMLInputElement, text: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
  act(() => {
    setter.call(input, text);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

describe("the dialog host", () => {
  it("shows queued confirmations one after the other; Escape answers false", async () => {
    const { dialogs } = setup();
    const answers: boolean[] = [];
    let all!: Promise<unknown>;
    act(() => {
      all = Promise.all(
        ["First", "Second", "Third"].map((name) => dialogs.confirm({ title: name, confirmLabel: "Delete", destructive: true }).then((a) => answers.push(a))),
      );
    });
    expect(title()).toBe("First");
    expect(document.activeElement?.textContent).toBe("Delete");
    expect(button("Delete").className).toContain("cr-btn--danger");
    key("Escape");
    await settle();
    expect(title()).toBe("Second");
    act(() => button("Delete").click());
    await settle();
    expect(title()).toBe("Third");
    act(() => button("Cancel").click());
    await all;
    expect(answers).toEqual([false, true, false]);
    expect(dialog()).toBeNull();
  });

  it("shows a prompt's validation only after Enter or a change and stays open", async () => {
    const { dialogs } = setup();
    let answer: string | null | undefined;
    act(() => {
      void dialogs.prompt({ title: "New note", validate: (text) => (text.trim() === "" ? "Enter a name" : null) }).then((a) => (answer = a));
    });
    const input = dialog()!.querySelector("input")!;
    expect(document.activeElement).toBe(input);
    expect(dialog()!.querySelector('[role="alert"]')).toBeNull();
    // Enter in the field submits the form.
    act(() => input.form!.requestSubmit());
    await settle();
    expect(dialog()!.querySelector('[role="alert"]')?.textContent).toBe("Enter a name");
    expect(button("OK").disabled).toBe(true);
    expect(answer).toBeUndefined();
    typeInto(input, "  Plan ");
    expect(dialog()!.querySelector('[role="alert"]')).toBeNull();
    act(() => input.form!.requestSubmit());
    await settle();
    expect(answer).toBe("  Plan ");
  });

  it("selects the initial text or the given range", () => {
    const { dialogs } = setup();
    act(() => {
      void dialogs.prompt({ title: "Rename", initialValue: "Kyoto trip.md", selectRange: [0, 10] });
    });
    const input = dialog()!.querySelector("input")!;
    expect([input.selectionStart, input.selectionEnd]).toEqual([0, 10]);
  });

  it("filters a pick by fuzzy score, says when nothing matches, and answers the value", async () => {
    const { dialogs } = setup();
    let answer: unknown;
    act(() => {
      void dialogs
        .pick({ title: "Move to", items: [{ label: "Projects", value: "p" }, { label: "References", value: "r" }, { label: "Books" }] })
        .then((a) => (answer = a));
    });
    const input = dialog()!.querySelector("input")!;
    expect([...dialog()!.querySelectorAll('[role="option"]')].map((o) => o.textContent)).toEqual(["Projects", "References", "Books"]);
    typeInto(input, "zzzq");
    expect(dialog()!.textContent).toContain("Nothing matches");
    typeInto(input, "ref");
    const options = [...dialog()!.querySelectorAll('[role="option"]')];
    expect(options.map((o) => o.textContent)).toEqual(["References"]);
    expect(options[0]!.querySelector("mark.cr-mark")?.textContent).toBe("Ref");
    key("Enter", {}, input);
    await settle();
    expect(answer).toBe("r");
  });

  it("answers the cancel value when the host is torn down", async () => {
    const { dialogs, view } = setup();
    let prompt: Promise<string | null>;
    let confirm: Promise<boolean>;
    act(() => {
      prompt = dialogs.prompt({ title: "Name" });
    });
    view.unmount();
    mounted = [];
    expect(await prompt!).toBeNull();
    const second = setup();
    act(() => {
      confirm = second.dialogs.confirm({ title: "Sure?" });
    });
    second.view.unmount();
    mounted = [];
    expect(await confirm!).toBe(false);
  });

  it("closes on a back press", async () => {
    const uninstall = installBackStack({ goBack: () => false, onRootBack: () => "stay" });
    try {
      const { dialogs } = setup();
      let answer: unknown = "open";
      act(() => {
        void dialogs.pick({ title: "Choose", items: [{ label: "One", value: 1 }] }).then((a) => (answer = a));
      });
      // The history's pop arrives as a task after the step back.
      await act(async () => {
        history.back();
        for (let waited = 0; answer === "open" && waited < 3000; waited += 20) await new Promise((done) => setTimeout(done, 20));
      });
      expect(answer).toBeNull();
      expect(dialog()).toBeNull();
    } finally {
      uninstall();
    }
  });
});
