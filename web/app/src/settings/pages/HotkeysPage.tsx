import { formatHotkey, hotkeyConflictsFor, hotkeyFromEvent, type Hotkey } from "@corvane/core";
import { Button, IconButton, SearchField } from "@corvane/ui";
import { useEffect, useMemo, useState } from "react";
import { useCommandsVersion, useSession } from "../../session/SessionProvider";
import { SettingsSection } from "../SettingsSection";
import { useSettingsSection } from "../settingsHooks";

interface HotkeyRow {
  id: string;
  name: string;
  section: string;
  keys: Hotkey[];
  overridden: boolean;
}

/** Whether a row stays for a search: its name, section and keys, as text, hold the query. */
export function hotkeyRowMatches(row: Pick<HotkeyRow, "name" | "section" | "keys">, query: string): boolean {
  const wanted = query.trim().toLowerCase();
  if (wanted === "") return true;
  return [row.name, row.section, ...row.keys.map(formatHotkey)].join(" ").toLowerCase().includes(wanted);
}

/** Every command with its keys: recording new chords, removing and resetting them, and warnings about shared keys. */
export function HotkeysPage() {
  const { commands, platform } = useSession();
  const commandsVersion = useCommandsVersion();
  const [overrides, setOverrides] = useSettingsSection("hotkeys");
  const [query, setQuery] = useState("");
  const [recording, setRecording] = useState<string | null>(null);
  const [warning, setWarning] = useState<{ id: string; text: string } | null>(null);

  const rows = useMemo<HotkeyRow[]>(() => {
    void commandsVersion;
    return commands
      .list({ includeUnavailable: true })
      .map((command) => ({
        id: command.id,
        name: command.name,
        section: command.section ?? "Other",
        keys: commands.hotkeysFor(command.id),
        overridden: Object.prototype.hasOwnProperty.call(overrides, command.id),
      }))
      .sort((a, b) => a.section.localeCompare(b.section) || a.name.localeCompare(b.name));
  }, [commands, commandsVersion, overrides]);
  const shared = useMemo(() => {
    void rows;
    return new Set(commands.hotkeyConflicts().flatMap((conflict) => conflict.ids));
  }, [commands, rows]);

  // While recording, every key press in the window comes here first and goes no further.
  useEffect(() => {
    if (recording === null) return;
    const onKey = (event: KeyboardEvent) => {
      event.preventDefault();
      event.stopImmediatePropagation();
      if (event.key === "Escape") {
        setRecording(null);
        return;
      }
      const chord = hotkeyFromEvent(event, platform.info);
      if (!chord) return;
      const others = hotkeyConflictsFor(chord, commands.effectiveHotkeys(), platform.info, recording);
      const current = commands.hotkeysFor(recording);
      const text = formatHotkey(chord);
      if (!current.some((key) => formatHotkey(key) === text)) setOverrides({ [recording]: [...current, chord] });
      if (others.length > 0) {
        const names = others.map((id) => commands.get(id)?.name ?? id);
        setWarning({ id: recording, text: `Also used by: ${names.join(", ")}. Both commands will respond to this key.` });
      }
      setRecording(null);
    };
    const stopRelease = (event: KeyboardEvent) => {
      event.preventDefault();
      event.stopImmediatePropagation();
    };
    window.addEventListener("keydown", onKey, true);
    window.addEventListener("keyup", stopRelease, true);
    return () => {
      window.removeEventListener("keydown", onKey, true);
      window.removeEventListener("keyup", stopRelease, true);
    };
  }, [recording, commands, platform, setOverrides]);

  const visible = rows.filter((row) => hotkeyRowMatches(row, query));
  return (
    <SettingsSection
      title="Hotkeys"
      description="Click Add, then press the keys. Ctrl is shown as Mod. Several commands can share a key, but Corvane will warn you."
    >
      <div className="st-hotkeys__search">
        <SearchField size="sm" value={query} onValueChange={setQuery} placeholder="Search commands or keys" aria-label="Search hotkeys" />
      </div>
      {visible.length === 0 ? <p className="st-muted st-hotkeys__none">No commands match.</p> : null}
      <ul className="st-hotkeys" aria-label="Commands and their keys">
        {visible.map((row) => {
          const fresh = warning?.id === row.id ? warning.text : null;
          return (
            <li key={row.id} className="st-hotkey" data-command={row.id} data-conflict={shared.has(row.id) ? "true" : undefined}>
              <div className="st-hotkey__text">
                <span className="st-hotkey__name">{row.name}</span>
                <span className="st-hotkey__section">{row.section}</span>
                {fresh ? (
                  <span className="st-hotkey__warning" role="alert">
                    {fresh}
                  </span>
                ) : shared.has(row.id) ? (
                  <span className="st-hotkey__shared">Shares a key with another command.</span>
                ) : null}
              </div>
              <div className="st-hotkey__keys">
                {row.keys.length === 0 ? <span className="st-muted">Not set</span> : null}
                {row.keys.map((key) => {
                  const text = formatHotkey(key);
                  return (
                    <span key={text} className="st-key">
                      <kbd className="cr-kbd">{text}</kbd>
                      <IconButton
                        icon="x"
                        size="sm"
                        tooltip={false}
                        aria-label={`Remove ${text} from ${row.name}`}
                        onClick={() => setOverrides({ [row.id]: row.keys.filter((each) => formatHotkey(each) !== text) })}
                      />
                    </span>
                  );
                })}
                {recording === row.id ? (
                  <span className="st-hotkey__recording" role="status" aria-live="assertive">
                    Press keys... (Esc to cancel)
                  </span>
                ) : (
                  <Button
                    size="sm"
                    variant="ghost"
                    icon="plus"
                    aria-label={`Add hotkey for ${row.name}`}
                    onClick={() => {
                      setWarning(null);
                      setRecording(row.id);
                    }}
                  >
                    Add
                  </Button>
                )}
                {row.overridden ? (
                  <Button size="sm" variant="ghost" aria-label={`Reset ${row.name} to default`} onClick={() => setOverrides({ [row.id]: undefined })}>
                    Reset
                  </Button>
                ) : null}
              </div>
            </li>
          );
        })}
      </ul>
    </SettingsSection>
  );
}
