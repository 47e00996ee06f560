// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { ViewErrorBoundary } from "../src/workspace/ViewErrorBoundary";
import { inAct, render, type Mounted } from "../../ui/test/render";

let view: Mounted | null = null;
afterEach(() => {
  view?.unmount();
  view = null;
  vi.restoreAllMocks();
});

function Plan({ fail }: { fail: boolean }) {
  if (fail) throw new Error("<b>broken</b> layout");
  return <p>Plan body</p>;
}

describe("ViewErrorBoundary", () => {
  it("shows an inline failure as text and recovers on a new reset key", () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
    view = render(
      <ViewErrorBoundary inline label="Plan" resetKey="markdown:Plan.md">
        <Plan fail />
      </ViewErrorBoundary>,
    );
    const alert = view.container.querySelector(".cr-view-error[role=alert]")!;
    expect(alert.textContent).toContain("Plan hit a problem.");
    expect(alert.textContent).toContain("<b>broken</b> layout");
    expect(alert.querySelector("b")).toBeNull();
    expect(logged.mock.calls.some((call) => call[0] === "[corvane] render error")).toBe(true);
    view.rerender(
      <ViewErrorBoundary inline label="Plan" resetKey="markdown:Other.md">
        <Plan fail={false} />
      </ViewErrorBoundary>,
    );
    expect(view.container.textContent).toBe("Plan body");
  });

  it("retries with Try again, and offers reload and continue in the full form", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const onReset = vi.fn();
    let fail = true;
    function Flaky() {
      return <Plan fail={fail} />;
    }
    view = render(
      <ViewErrorBoundary inline onReset={onReset}>
        <Flaky />
      </ViewErrorBoundary>,
    );
    expect(view.container.textContent).toContain("This view hit a problem.");
    fail = false;
    inAct(() => view!.container.querySelector("button")!.click());
    expect(onReset).toHaveBeenCalledTimes(1);
    expect(view.container.textContent).toBe("Plan body");
    view.unmount();
    view = render(
      <ViewErrorBoundary>
        <Plan fail />
      </ViewErrorBoundary>,
    );
    expect(view.container.querySelector(".cr-fatal h1")?.textContent).toBe("Something went wrong");
    expect([...view.container.querySelectorAll("button")].map((b) => b.textContent)).toEqual(["Reload Corvane", "Try to continue"]);
  });
});
