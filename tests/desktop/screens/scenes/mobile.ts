// The mobile shell of a narrow window (480 x 844) over the seeded demo vault,
// each in both themes: the single pane with its bars, the left drawer with the
// explorer, the tab sheet with snippets and the menu sheet, the last two with
// the keyboard focus on a row.
import { screenInput } from "../../support/xdotool";
import type { Scene, SceneContext } from "../scene";

const SESSION = "window.__corvaneAutomation.appStore().getState().session";
const NARROW = { width: 480, height: 844 };

type Theme = "dark" | "light";

/** Three tabs with Kyoto in front, the window narrowed to the mobile shell, in `theme`. */
async function narrowWindow({ app, ui }: SceneContext, theme: Theme): Promise<void> {
  await ui.find("[data-testid=app-shell]", { timeoutMs: 20_000 });
  await app.execute(`
    const session = ${SESSION};
    session.settings.update({ appearance: { theme: "${theme}" } });
    session.workspace.openFile("Evergreen notes.md");
    session.workspace.openFile("Attachments/kyoto-map.svg", { newTab: true });
    session.workspace.openFile("Projects/Kyoto.md", { newTab: true });
  `);
  await ui.waitUntil(`return document.documentElement.dataset.theme === "${theme}";`);
  await app.session.setWindowRect(NARROW);
  await ui.find("[data-testid=mobile-shell]", { timeoutMs: 10_000 });
  await ui.waitUntil(`return document.querySelector('[data-testid="mobile-title"]')?.textContent === "Kyoto";`);
  await ui.find('[data-testid=mobile-pane] .cr-md-view[data-active="true"] .cm-content', { timeoutMs: 10_000 });
}

type Play = (context: SceneContext) => Promise<void>;

/** Presses the real Tab key `count` times once the sheet has slid in, so the focus is drawn as a keyboard user sees it. */
async function keyboardTabs({ app, ui }: SceneContext, count: number): Promise<void> {
  await ui.settle();
  const screen = await screenInput(app);
  for (let press = 0; press < count; press += 1) await screen.key("Tab");
}

const SCREENS: [string, Play][] = [
  ["mobile-shell", async () => undefined],
  [
    "mobile-left-drawer",
    async ({ app, ui }) => {
      await ui.click(await ui.byRole("button", "Open files and search"));
      const drawer = await ui.byRole("dialog", "Files, search, tags and bookmarks");
      await ui.settle();
      if (!(await app.execute<boolean>(`return document.querySelector('.mb-drawer .ex__row[data-path="Projects/Kyoto.md"]') !== null;`))) {
        await ui.click(await ui.find('.ex__row[data-path="Projects"]', { within: drawer }));
      }
      await ui.find('.ex__row[data-path="Projects/Kyoto.md"]', { within: drawer });
    },
  ],
  [
    "mobile-tab-sheet",
    async (context) => {
      const { ui } = context;
      await ui.click(await ui.byRole("button", "3 open tabs. Show tabs"));
      await ui.find("[data-testid=mobile-tab-sheet]");
      await ui.waitUntil("return document.querySelectorAll('[data-testid=mobile-tab-sheet] .mb-tabs__snippet').length === 3;");
      await keyboardTabs(context, 2);
    },
  ],
  [
    "mobile-menu-sheet",
    async (context) => {
      const { ui } = context;
      await ui.click(await ui.byRole("button", "Menu"));
      await ui.find("[data-testid=mobile-menu-sheet]");
      await keyboardTabs(context, 2);
    },
  ],
];

export const scenes: Scene[] = SCREENS.flatMap(([name, play]) =>
  (["dark", "light"] as const).map((theme) => ({
    name: theme === "dark" ? name : `${name}-light`,
    async play(context: SceneContext) {
      await narrowWindow(context, theme);
      await play(context);
    },
  })),
);
