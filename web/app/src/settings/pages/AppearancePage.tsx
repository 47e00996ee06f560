import { DEFAULT_ACCENT, DEFAULT_THEME_NAME, SNIPPETS_FOLDER, THEMES_FOLDER, listCssFiles, modalDialogs, uiStore } from "@corvane/core";
import { Button, Toggle } from "@corvane/ui";
import { useCallback, useEffect, useState } from "react";
import { useUiState } from "../../palette/useUiState";
import { useSession } from "../../session/SessionProvider";
import { ColorField } from "../ColorField";
import { SettingRow } from "../SettingRow";
import { SettingsSection } from "../SettingsSection";
import { useSettingsSection } from "../settingsHooks";
import { RowSelect, RowSlider, RowToggle } from "./controls";

const THEME_SUFFIX = /\.css$/i;
const LINE_HEIGHT_DECIMALS = 100;

const CUSTOM_CSS_WARNING =
  "Themes and CSS snippets are stylesheet files from your vault (.corvane/themes and .corvane/snippets). A stylesheet can change how anything in Corvane looks and can hide parts of the interface. Corvane never loads CSS from the internet and removes remote addresses from these files.\n\nOnly turn this on for files you wrote or trust.";

/** The vault's theme and snippet files, read when the page opens, when the vault changes and on request. */
function useCssFiles(): { themes: string[]; snippets: string[]; reload: () => void } {
  const { vault } = useSession();
  const [files, setFiles] = useState<{ themes: string[]; snippets: string[] }>({ themes: [], snippets: [] });
  const [round, setRound] = useState(0);
  useEffect(() => {
    let live = true;
    void Promise.all([listCssFiles(vault, THEMES_FOLDER), listCssFiles(vault, SNIPPETS_FOLDER)]).then(([themes, snippets]) => {
      if (live) setFiles({ themes: themes.map((name) => name.replace(THEME_SUFFIX, "")), snippets });
    });
    return () => {
      live = false;
    };
  }, [vault, round]);
  const reload = useCallback(() => setRound((count) => count + 1), []);
  return { ...files, reload };
}

/** Colours, type, layout and the vault's own stylesheets. */
export function AppearancePage() {
  const [appearance, setAppearance] = useSettingsSection("appearance");
  const ribbonHidden = useUiState(uiStore, (state) => state.ribbon.hidden);
  const { themes, snippets, reload } = useCssFiles();
  const customOn = appearance.customCssEnabled;
  const enabledSnippets = appearance.enabledCssSnippets;

  const setCustomCss = async (on: boolean) => {
    if (on) {
      const allowed = await modalDialogs.confirm({ title: "Allow custom CSS?", message: CUSTOM_CSS_WARNING, confirmLabel: "Allow custom CSS" });
      if (!allowed) return;
    }
    setAppearance({ customCssEnabled: on });
  };
  const setSnippet = (name: string, on: boolean) => {
    const rest = enabledSnippets.filter((each) => each !== name);
    setAppearance({ enabledCssSnippets: on ? [...rest, name] : rest });
  };
  const themeValue = themes.includes(appearance.themeName) ? appearance.themeName : DEFAULT_THEME_NAME;

  return (
    <>
      <SettingsSection title="Colours and text">
        <SettingRow label="Theme" description="Light, dark, or follow your system.">
          {(ids) => (
            <RowSelect
              ids={ids}
              value={appearance.theme}
              options={[
                { value: "system", label: "Follow system" },
                { value: "dark", label: "Dark" },
                { value: "light", label: "Light" },
              ]}
              onChange={(theme) => setAppearance({ theme })}
            />
          )}
        </SettingRow>
        <SettingRow label="Accent colour" stacked description="Used for links, selection and buttons. Contrast is adjusted so text stays readable.">
          <div className="st-accent">
            <ColorField aria-label="Accent colour" value={appearance.accent} onChange={(accent) => setAppearance({ accent })} />
            <Button
              size="sm"
              variant="ghost"
              icon="undo"
              disabled={appearance.accent.trim().toLowerCase() === DEFAULT_ACCENT}
              onClick={() => setAppearance({ accent: DEFAULT_ACCENT })}
            >
              Reset
            </Button>
          </div>
        </SettingRow>
        <SettingRow label="Interface density">
          {(ids) => (
            <RowSelect
              ids={ids}
              value={appearance.density}
              options={[
                { value: "compact", label: "Compact" },
                { value: "comfortable", label: "Comfortable" },
                { value: "spacious", label: "Spacious" },
              ]}
              onChange={(density) => setAppearance({ density })}
            />
          )}
        </SettingRow>
        <SettingRow label="Font size" description="Text size in notes.">
          {(ids) => <RowSlider ids={ids} value={appearance.fontSize} min={12} max={28} step={1} format={(px) => `${px}px`} onChange={(fontSize) => setAppearance({ fontSize })} />}
        </SettingRow>
        <SettingRow label="Line height">
          {(ids) => (
            <RowSlider
              ids={ids}
              value={appearance.lineHeight}
              min={1.2}
              max={2.2}
              step={0.05}
              format={(value) => value.toFixed(2)}
              onChange={(lineHeight) => setAppearance({ lineHeight: Math.round(lineHeight * LINE_HEIGHT_DECIMALS) / LINE_HEIGHT_DECIMALS })}
            />
          )}
        </SettingRow>
        <SettingRow label="Note font" description="The typeface of note text.">
          {(ids) => (
            <RowSelect
              ids={ids}
              value={appearance.noteStyle}
              options={[
                { value: "sans", label: "Sans-serif" },
                { value: "serif", label: "Serif" },
                { value: "mono", label: "Monospace" },
              ]}
              onChange={(noteStyle) => setAppearance({ noteStyle })}
            />
          )}
        </SettingRow>
        <SettingRow label="Editor width">
          {(ids) => (
            <RowSelect
              ids={ids}
              value={appearance.editorWidth}
              options={[
                { value: "readable", label: "Readable line length" },
                { value: "wide", label: "Wide" },
                { value: "full", label: "Full width" },
              ]}
              onChange={(editorWidth) => setAppearance({ editorWidth })}
            />
          )}
        </SettingRow>
        {appearance.editorWidth === "readable" ? (
          <SettingRow label="Readable line length">
            {(ids) => (
              <RowSlider
                ids={ids}
                value={appearance.readableLineWidth}
                min={480}
                max={1200}
                step={20}
                format={(px) => `${px}px`}
                onChange={(readableLineWidth) => setAppearance({ readableLineWidth })}
              />
            )}
          </SettingRow>
        ) : null}
        <SettingRow label="Code blocks">
          {(ids) => (
            <RowSelect
              ids={ids}
              label="Code block style"
              value={appearance.codeBlockStyle}
              options={[
                { value: "subtle", label: "Subtle background" },
                { value: "bordered", label: "Outlined" },
                { value: "contrast", label: "High contrast" },
              ]}
              onChange={(codeBlockStyle) => setAppearance({ codeBlockStyle })}
            />
          )}
        </SettingRow>
      </SettingsSection>
      <SettingsSection title="Layout">
        <SettingRow label="Sidebar style" description="Flat panes, or rounded cards with a gap between them.">
          {(ids) => (
            <RowSelect
              ids={ids}
              value={appearance.sidebarStyle}
              options={[
                { value: "flat", label: "Flat" },
                { value: "card", label: "Cards" },
              ]}
              onChange={(sidebarStyle) => setAppearance({ sidebarStyle })}
            />
          )}
        </SettingRow>
        <SettingRow label="Show ribbon" description="The narrow icon column on the far left. Right-click it to choose which actions appear.">
          {(ids) => <RowToggle ids={ids} checked={!ribbonHidden} onChange={(on) => uiStore.setRibbon({ hidden: !on })} />}
        </SettingRow>
        <SettingRow label="Reduce motion" description="Animations are always calm. This switches them off completely.">
          {(ids) => (
            <RowSelect
              ids={ids}
              value={appearance.reducedMotion}
              options={[
                { value: "system", label: "Follow system" },
                { value: "on", label: "On" },
                { value: "off", label: "Off" },
              ]}
              onChange={(reducedMotion) => setAppearance({ reducedMotion })}
            />
          )}
        </SettingRow>
      </SettingsSection>
      <SettingsSection
        title="Themes and CSS snippets"
        description="Optional stylesheets stored in your vault. They are off by default and never loaded from the internet."
      >
        <SettingRow label="Allow custom CSS" description="Turns on themes from .corvane/themes and snippets from .corvane/snippets for this app.">
          {(ids) => <RowToggle ids={ids} checked={customOn} onChange={(on) => void setCustomCss(on)} />}
        </SettingRow>
        <SettingRow label="Theme" description={customOn ? "Files in .corvane/themes." : "Turn on custom CSS to use a theme."}>
          {(ids) => (
            <RowSelect
              ids={ids}
              label="Custom theme"
              disabled={!customOn}
              value={themeValue}
              options={[{ value: DEFAULT_THEME_NAME, label: "Corvane default" }, ...themes.map((name) => ({ value: name, label: name }))]}
              onChange={(themeName) => setAppearance({ themeName })}
            />
          )}
        </SettingRow>
        <SettingRow label="CSS snippets" stacked description="Files in .corvane/snippets. Turn on the ones you want.">
          <div className="st-snippets">
            {snippets.length === 0 ? (
              <p className="st-muted">No snippets found. Put .css files in the .corvane/snippets folder of this vault.</p>
            ) : (
              <ul className="st-snippet-list">
                {snippets.map((name) => (
                  <li key={name} className="st-snippet">
                    <span className="st-snippet__name">{name}</span>
                    <Toggle
                      aria-label={`Enable snippet ${name}`}
                      disabled={!customOn}
                      checked={enabledSnippets.includes(name)}
                      onChange={(on) => setSnippet(name, on)}
                    />
                  </li>
                ))}
              </ul>
            )}
            <Button size="sm" icon="refresh" onClick={reload}>
              Reload list
            </Button>
          </div>
        </SettingRow>
      </SettingsSection>
    </>
  );
}
