// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { createUiStore, isMobileLayout, trackViewport } from "../src/index";

interface FakeViewport extends EventTarget {
  height: number;
  offsetTop: number;
}

/** A window whose sizes, visual viewport and animation frames the test controls. */
function fakeWindow(size: { width: number; height: number }, viewport: { height: number; offsetTop: number } | null) {
  const events = new EventTarget();
  const frames = new Map<number, FrameRequestCallback>();
  let nextFrame = 1;
  const visualViewport: FakeViewport | null = viewport ? Object.assign(new EventTarget(), viewport) : null;
  const win = {
    document,
    innerWidth: size.width,
    innerHeight: size.height,
    visualViewport,
    addEventListener: events.addEventListener.bind(events),
    removeEventListener: events.removeEventListener.bind(events),
    requestAnimationFrame: (callback: FrameRequestCallback) => {
      frames.set(nextFrame, callback);
      return nextFrame++;
    },
    cancelAnimationFrame: (id: number) => void frames.delete(id),
  };
  return {
    win,
    visualViewport,
    fire: (type: string) => events.dispatchEvent(new Event(type)),
    pendingFrames: () => frames.size,
    runFrames: () => {
      const due = [...frames.values()];
      frames.clear();
      for (const callback of due) callback(0);
    },
  };
}

const root = document.documentElement;
const style = (name: string) => root.style.getPropertyValue(name);
const desktop = { kind: "linux", isMobile: false };

afterEach(() => {
  for (const name of ["data-platform", "data-mobile", "data-keyboard", "style"]) root.removeAttribute(name);
});

describe("viewport tracker", () => {
  it("chooses the mobile layout below 720 px and on any mobile platform", () => {
    expect([isMobileLayout(719, false), isMobileLayout(720, false), isMobileLayout(1024, true)]).toEqual([true, false, true]);
  });

  it("applies the layout and platform marks at once and after resizes, one update per frame", () => {
    const store = createUiStore();
    store.setMobileDrawer("left");
    const fake = fakeWindow({ width: 1280, height: 800 }, null);
    const stop = trackViewport({ win: fake.win as unknown as Window, store, platform: { kind: "windows", isMobile: false } });
    expect(store.getState().mobileLayout).toBe(false);
    expect(root.getAttribute("data-platform")).toBe("windows");
    expect(root.getAttribute("data-mobile")).toBe("false");

    fake.win.innerWidth = 719;
    for (let i = 0; i < 10; i++) fake.fire("resize");
    expect(fake.pendingFrames()).toBe(1);
    expect(store.getState().mobileLayout).toBe(false);
    fake.runFrames();
    expect(store.getState().mobileLayout).toBe(true);
    expect(root.getAttribute("data-mobile")).toBe("true");

    store.setMobileDrawer("left");
    fake.win.innerWidth = 720;
    fake.fire("resize");
    fake.runFrames();
    expect(store.getState()).toMatchObject({ mobileLayout: false, mobileDrawer: null });

    stop();
    fake.win.innerWidth = 500;
    fake.fire("resize");
    expect(fake.pendingFrames()).toBe(0);
  });

  it.each([
    { kind: "android", isMobile: true, mark: "android" },
    { kind: "other", isMobile: false, mark: "web" },
    { kind: "web", isMobile: false, mark: "web" },
  ])("marks the platform $kind as $mark", ({ kind, isMobile, mark }) => {
    const fake = fakeWindow({ width: 1024, height: 800 }, null);
    const store = createUiStore();
    trackViewport({ win: fake.win as unknown as Window, store, platform: { kind, isMobile } })();
    expect(root.getAttribute("data-platform")).toBe(mark);
    expect(store.getState().mobileLayout).toBe(isMobile);
  });

  it("measures the keyboard from the visual viewport", () => {
    const fake = fakeWindow({ width: 390, height: 800 }, { height: 500, offsetTop: 0 });
    const stop = trackViewport({ win: fake.win as unknown as Window, store: createUiStore(), platform: desktop });
    expect([style("--cr-vvh"), style("--cr-kb")]).toEqual(["500px", "300px"]);
    expect(root.hasAttribute("data-keyboard")).toBe(true);

    fake.visualViewport!.height = 740.4;
    fake.visualViewport!.dispatchEvent(new Event("resize"));
    fake.runFrames();
    expect([style("--cr-vvh"), style("--cr-kb")]).toEqual(["740px", "60px"]);
    expect(root.hasAttribute("data-keyboard")).toBe(false);

    // A scrolled visual viewport hides less at the bottom.
    fake.visualViewport!.height = 500;
    fake.visualViewport!.offsetTop = 250;
    fake.visualViewport!.dispatchEvent(new Event("scroll"));
    fake.runFrames();
    expect(style("--cr-kb")).toBe("50px");
    expect(root.hasAttribute("data-keyboard")).toBe(false);
    stop();
  });

  it("falls back to the inner height without a visual viewport", () => {
    const fake = fakeWindow({ width: 390, height: 844 }, null);
    trackViewport({ win: fake.win as unknown as Window, store: createUiStore(), platform: desktop })();
    expect([style("--cr-vvh"), style("--cr-kb")]).toEqual(["844px", "0px"]);
    expect(root.hasAttribute("data-keyboard")).toBe(false);
  });
});
