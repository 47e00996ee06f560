import { SettingRow } from "../SettingRow";
import { SettingsSection } from "../SettingsSection";
import { useSettingsSection } from "../settingsHooks";
import { RowSelect, RowSlider, RowToggle } from "./controls";

type SwitchKey = "lineNumbers" | "foldHeadings" | "spellcheck" | "strictLineBreaks" | "autoPairBrackets" | "autoPairMarkdown" | "useTabs";

const SWITCHES: readonly { key: SwitchKey; label: string; description?: string }[] = [
  { key: "lineNumbers", label: "Line numbers" },
  { key: "foldHeadings", label: "Fold headings and lists", description: "Show fold arrows next to headings and nested lists." },
  { key: "spellcheck", label: "Spell check" },
  { key: "strictLineBreaks", label: "Strict line breaks", description: "Treat a single line break as a line break instead of joining the lines." },
  { key: "autoPairBrackets", label: "Auto-pair brackets", description: "Type ( or [ and get the closing character too." },
  { key: "autoPairMarkdown", label: "Auto-pair Markdown syntax", description: "Type * or ` and get the closing character too." },
  { key: "useTabs", label: "Use tabs for indentation" },
];

const MS_PER_SECOND = 1000;

/** How notes are written: modes, switches and sizes of the editor. */
export function EditorPage() {
  const [editor, setEditor] = useSettingsSection("editor");
  return (
    <SettingsSection title="Editing" description="How notes are written. These options apply to every open note straight away.">
      <SettingRow
        label="Default editing mode"
        description="Live preview shows formatting while you type; source shows the raw Markdown; reading is a clean view."
      >
        {(ids) => (
          <RowSelect
            ids={ids}
            value={editor.defaultMode}
            options={[
              { value: "live", label: "Live preview" },
              { value: "source", label: "Source" },
              { value: "reading", label: "Reading" },
            ]}
            onChange={(defaultMode) => setEditor({ defaultMode })}
          />
        )}
      </SettingRow>
      <SettingRow label="Show properties">
        {(ids) => (
          <RowSelect
            ids={ids}
            value={editor.showProperties}
            options={[
              { value: "visible", label: "Visible" },
              { value: "hidden", label: "Hidden" },
              { value: "source", label: "As source (YAML)" },
            ]}
            onChange={(showProperties) => setEditor({ showProperties })}
          />
        )}
      </SettingRow>
      {SWITCHES.map(({ key, label, description }) => (
        <SettingRow key={key} label={label} description={description}>
          {(ids) => <RowToggle ids={ids} checked={editor[key] === true} onChange={(on) => setEditor({ [key]: on })} />}
        </SettingRow>
      ))}
      <SettingRow label="Tab width" description="Spaces per indentation level.">
        {(ids) => <RowSlider ids={ids} value={editor.tabSize} min={1} max={8} step={1} format={String} onChange={(tabSize) => setEditor({ tabSize })} />}
      </SettingRow>
      <SettingRow label="Autosave delay" description="How long after you stop typing the note is written to disk.">
        {(ids) => (
          <RowSlider
            ids={ids}
            value={editor.autosaveDelayMs}
            min={200}
            max={5000}
            step={100}
            format={(ms) => `${(ms / MS_PER_SECOND).toFixed(1)} s`}
            onChange={(autosaveDelayMs) => setEditor({ autosaveDelayMs })}
          />
        )}
      </SettingRow>
    </SettingsSection>
  );
}
