// Quorvel Studio's page: keeps the configuration's text, sends each change
// to the server (which edits the text in place and checks it) and shows
// what comes back. Texts from the server are shown with textContent only.
"use strict";

const state = {
  token: new URLSearchParams(location.search).get("token") || "",
  kit: null,
  text: "",
  model: { settings: {}, magic_words: [], commands: {} },
  fuzzy: 3,
  pending: {},      // edits not yet sent: settings, magic_words, commands
  queue: Promise.resolve(),
  checkTimer: null,
};

function $(id) { return document.getElementById(id); }

function element(tag, attributes, text) {
  const made = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes || {})) made.setAttribute(name, value);
  if (text !== undefined) made.textContent = text;
  return made;
}

async function api(name, body) {
  const options = { headers: { "X-Studio-Token": state.token }, credentials: "same-origin" };
  if (body !== undefined) {
    options.method = "POST";
    options.headers["Content-Type"] = "application/json";
    options.body = JSON.stringify(body);
  }
  const response = await fetch("/api/" + name, options);
  if (name === "zip" && response.ok) return response.blob();
  const answer = await response.json().catch(() => ({ error: "the server's answer is not JSON" }));
  if (!response.ok) throw new Error(answer.error || ("status " + response.status));
  return answer;
}

function setStatus(text, hasErrors) {
  $("status").textContent = text;
  $("status").classList.toggle("has-errors", !!hasErrors);
}

// ---- Edits: merged while one is on its way, then sent with the latest text.

function queueEdit(change) {
  for (const [part, value] of Object.entries(change)) {
    if (part === "magic_words") state.pending.magic_words = value;
    else state.pending[part] = Object.assign(state.pending[part] || {}, value);
  }
  state.queue = state.queue.then(flushEdits).catch(showError);
  return state.queue;
}

async function flushEdits() {
  if (Object.keys(state.pending).length === 0) return;
  const request = Object.assign({ text: state.text }, state.pending);
  state.pending = {};
  const answer = await api("edit", request);
  takeText(answer, false);
  scheduleCheck(0);
}

function takeText(answer, refreshInputs) {
  state.text = answer.text;
  state.model = answer.model;
  $("config-text").textContent = state.text;
  renderSettingsValues();
  renderMagicValues();
  if (refreshInputs) renderCommandValues();
}

function showError(problem) { setStatus("Problem: " + problem.message, true); }

// ---- Checking, debounced while typing.

function scheduleCheck(delay) {
  clearTimeout(state.checkTimer);
  state.checkTimer = setTimeout(() => { state.queue = state.queue.then(runCheck).catch(showError); }, delay);
}

async function runCheck() {
  const text = state.text;
  const report = await api("check", { text, fuzzy: state.fuzzy });
  if (text !== state.text) return;  // changed meanwhile; a newer check follows
  showFindings(report);
}

function findingBox(section) {
  if (section.startsWith("command:")) return $("findings-" + section.slice(8));
  if (section.startsWith("setting:")) return $("findings-settings");
  if (section === "magic") return $("findings-magic");
  return $("findings-general");
}

function showFindings(report) {
  document.querySelectorAll(".findings").forEach((box) => { box.replaceChildren(); });
  document.querySelectorAll(".slot input").forEach((input) => input.classList.remove("has-error", "has-warning"));
  for (const finding of report.findings) {
    const box = findingBox(finding.section) || $("findings-general");
    const row = element("div", { class: "finding " + finding.severity });
    row.append(element("span", { class: "level" }, finding.severity + ":"));
    if (finding.line) row.append(element("span", { class: "where" }, "line " + finding.line));
    row.append(element("span", { class: "text" }, finding.text));
    if (finding.length > 0) {
      for (const suggestion of finding.suggestions) {
        const button = element("button", { type: "button", class: "suggestion", title: "use " + suggestion }, suggestion);
        button.addEventListener("click", () => takeSuggestion(finding, suggestion));
        row.append(button);
      }
    }
    box.append(row);
    if (finding.section.startsWith("command:")) {
      const input = $("command-" + finding.section.slice(8));
      if (input) input.classList.add(finding.severity === "error" ? "has-error" : "has-warning");
    }
  }
  const summary = report.errors + (report.errors === 1 ? " error, " : " errors, ") +
                  report.warnings + (report.warnings === 1 ? " warning" : " warnings");
  setStatus(report.errors === 0 ? "The configuration is fine: " + summary : summary, report.errors > 0);
}

function takeSuggestion(finding, suggestion) {
  state.queue = state.queue.then(async () => {
    await flushEdits();
    const answer = await api("edit", {
      text: state.text,
      replace: { line: finding.line, column: finding.column, length: finding.length, with: suggestion },
    });
    takeText(answer, true);
    await runCheck();
  }).catch(showError);
}

// ---- Settings.

function renderSettings() {
  const list = $("settings-list");
  list.replaceChildren();
  for (const setting of state.kit.settings) {
    const label = element("label", {}, setting.name + " ");
    const select = element("select", { id: "setting-" + setting.name });
    for (const value of setting.values) {
      const option = element("option", { value }, value + (value === setting.default ? " (default)" : ""));
      select.append(option);
    }
    select.addEventListener("change", () => queueEdit({ settings: { [setting.key]: select.value } }));
    label.append(select, element("span", { class: "absent", id: "absent-" + setting.name }));
    list.append(label);
  }
}

function renderSettingsValues() {
  for (const setting of state.kit.settings) {
    const value = state.model.settings[setting.key];
    const select = $("setting-" + setting.name);
    if (document.activeElement !== select) select.value = setting.values.includes(value) ? value : setting.default;
    $("absent-" + setting.name).textContent = value === undefined ? "not in the file: the default applies" : "";
  }
}

// ---- Magic word and fuzzy level.

function renderMagic() {
  for (const [id, none] of [["magic-1", "— choose —"], ["magic-2", "— none —"]]) {
    const select = $(id);
    select.replaceChildren();
    select.append(element("option", { value: "" }, none));
    for (const entry of state.kit.magic_words) select.append(element("option", { value: entry.word }, entry.word));
    select.addEventListener("change", () => {
      const words = [$("magic-1").value, $("magic-2").value].filter((word) => word !== "");
      queueEdit({ magic_words: words });
      renderVariants();
    });
  }
  $("fuzzy").addEventListener("input", () => {
    state.fuzzy = Number($("fuzzy").value);
    renderVariants();
    scheduleCheck(300);
  });
}

function ensureOption(select, value) {
  if (value && ![...select.options].some((option) => option.value === value))
    select.append(element("option", { value }, value + " (not in the kit's list)"));
}

function renderMagicValues() {
  const [first, second] = state.model.magic_words;
  for (const [id, value] of [["magic-1", first], ["magic-2", second]]) {
    const select = $(id);
    ensureOption(select, value ? value.toUpperCase() : value);
    if (document.activeElement !== select) select.value = value ? value.toUpperCase() : "";
  }
  renderVariants();
}

// The grammar takes a magic word's variants from position 6 downwards: level
// N takes N of them (positions 7 - N .. 6).
function renderVariants() {
  const level = state.fuzzy;
  $("fuzzy-value").textContent = String(level);
  $("fuzzy-explanation").textContent = level === 0
    ? "Level 0: only the magic word itself wakes the device; fewer false wake-ups, but it must be said clearly."
    : "Level " + level + ": the device also wakes on " + level + " sound-alike variant" + (level === 1 ? "" : "s") +
      " of the magic word (marked green); higher levels hear it more easily, but wake up by mistake more often.";
  const box = $("magic-variants");
  box.replaceChildren();
  const chosen = [$("magic-1").value, $("magic-2").value].filter((word) => word !== "");
  for (const word of chosen) {
    const entry = state.kit.magic_words.find((candidate) => candidate.word === word);
    if (!entry) continue;
    const row = element("div", {}, word + ": ");
    entry.variants.forEach((variant, position) => {
      const taken = position <= 6 && position >= 7 - level;
      row.append(element("span", { class: taken ? "taken" : "" }, variant));
    });
    box.append(row);
  }
}

// ---- Commands with completion.

function renderCommands() {
  const list = $("command-list");
  list.replaceChildren();
  for (let slot = 1; slot <= state.kit.command_count; ++slot) {
    const row = element("div", { class: "slot", id: "slot-" + slot });
    const input = element("input", { type: "text", id: "command-" + slot, autocomplete: "off", spellcheck: "false",
                                      "aria-label": "command " + slot });
    const below = element("div", { class: "below" });
    const completions = element("div", { class: "completions", id: "completions-" + slot });
    const findings = element("div", { class: "findings", id: "findings-" + slot });
    below.append(completions, findings);
    row.append(element("label", { for: "command-" + slot }, String(slot)), input, below);
    list.append(row);
    let editTimer = null;
    input.addEventListener("input", () => {
      clearTimeout(editTimer);
      editTimer = setTimeout(() => queueEdit({ commands: { [slot]: input.value } }), 250);
      complete(slot, input);
    });
  }
}

function renderCommandValues() {
  for (let slot = 1; slot <= state.kit.command_count; ++slot) {
    const input = $("command-" + slot);
    input.value = state.model.commands[String(slot)] || "";
  }
}

async function complete(slot, input) {
  const box = $("completions-" + slot);
  const words = input.value.split(/\s+/);
  const last = words[words.length - 1];
  if (last.length < 2) { box.replaceChildren(); return; }
  let answer;
  try { answer = await api("complete", { prefix: last }); } catch (problem) { return; }
  if (input.value.split(/\s+/).pop() !== last) return;  // typed on meanwhile
  box.replaceChildren();
  for (const word of answer.words) {
    const button = element("button", { type: "button", class: "completion" }, word);
    button.addEventListener("click", () => {
      words[words.length - 1] = word;
      input.value = words.join(" ") + " ";
      box.replaceChildren();
      input.focus();
      queueEdit({ commands: { [slot]: input.value } });
    });
    box.append(button);
  }
}

// ---- Try it, phrases, network.

function compileProblem(answer) {
  return "The configuration does not compile yet (status " + answer.status + "); the problems above say why." +
         (answer.problem ? " " + answer.problem : "");
}

async function tryPhrase() {
  await state.queue;
  const result = $("try-result");
  const answer = await api("try", { text: state.text, fuzzy: state.fuzzy, phrase: $("try-phrase").value });
  result.className = "result";
  if (!answer.compiled) { result.textContent = compileProblem(answer); return; }
  result.classList.add(answer.accepted ? "accepted" : "rejected");
  result.textContent = answer.description;
}

async function listPhrases() {
  await state.queue;
  const box = $("phrases-result");
  const answer = await api("phrases", { text: state.text, fuzzy: state.fuzzy });
  box.replaceChildren();
  if (!answer.compiled) { box.textContent = compileProblem(answer); return; }
  const add = (title, phrases) => {
    box.append(element("h3", {}, title));
    const list = element("ul");
    for (const phrase of phrases) list.append(element("li", {}, phrase));
    box.append(list);
  };
  add("Magic word", answer.magic_word);
  for (const slot of answer.slots) add("Slot " + slot.slot, slot.phrases);
  if (answer.other.length) add("Accepted by the network, but no command slot's phrase", answer.other);
  box.append(element("p", { class: "hint" }, answer.endless ? "The network loops: endless phrases." :
      answer.count + " phrases in all" + (answer.complete ? "." : "; the first " + answer.listed + " are listed.")));
}

async function drawNetwork() {
  await state.queue;
  const answer = await api("network", { text: state.text, fuzzy: state.fuzzy });
  const sizes = $("network-sizes");
  const picture = $("network-picture");
  sizes.replaceChildren();
  picture.replaceChildren();
  if (!answer.compiled) { picture.textContent = compileProblem(answer); return; }
  const limit = answer.sizes.limit;
  const head = element("tr");
  for (const title of ["", "this card", "device limit"]) head.append(element("th", {}, title));
  sizes.append(head);
  for (const [name, key] of [["network entries", "entries"], ["words", "words"], ["triphones", "triphones"],
                             ["models", "models"], ["network file words", "file_words"]]) {
    const row = element("tr");
    const value = answer.sizes[key];
    row.append(element("td", {}, name), element("td", { class: value > limit ? "over" : "" }, String(value)),
               element("td", {}, String(limit)));
    sizes.append(row);
  }
  if (answer.svg) {
    const url = URL.createObjectURL(new Blob([answer.svg], { type: "image/svg+xml" }));
    picture.append(element("img", { src: url, alt: "the word network", id: "network-image" }));
  } else if (answer.dot_missing) {
    picture.textContent = "The picture needs Graphviz's dot program, which is not installed " +
                          "(Debian: apt-get install graphviz). The sizes above do not need it.";
  } else {
    picture.textContent = "Graphviz's dot could not draw the network.";
  }
}

// ---- Save, write, download, reload.

async function save() {
  await state.queue;
  const answer = await api("save", { text: state.text });
  $("write-result").textContent = "Saved " + answer.saved + " (" + answer.bytes + " bytes).";
}

async function writeCard() {
  await state.queue;
  $("write-result").textContent = "Writing the card…";
  const answer = await api("write", { text: state.text, fuzzy: state.fuzzy });
  $("write-result").textContent = (answer.written ? "Card written to " + answer.sd_dir + "."
                                                  : "The compiler failed (status " + answer.status + "); the card is as it was.") +
                                  "\n\n" + answer.output;
  $("write-result").className = "result " + (answer.written ? "accepted" : "rejected");
}

async function downloadZip() {
  await state.queue;
  const blob = await api("zip", { text: state.text, fuzzy: state.fuzzy });
  const link = element("a", { href: URL.createObjectURL(blob), download: "card.zip" });
  document.body.append(link);
  link.click();
  link.remove();
}

async function reload() {
  await state.queue;
  const answer = await api("config");
  takeText(answer, true);
  await runCheck();
}

function on(id, action) {
  $(id).addEventListener("click", () => { action().catch(showError); });
}

async function start() {
  if (state.token) history.replaceState(null, "", "/");
  state.kit = await api("kit");
  $("places").textContent = "Language: " + state.kit.language_dir +
    " · Configuration: " + (state.kit.config_path || "(none: the page only)") +
    " · Card: " + (state.kit.sd_dir || "(none: ZIP download only)");
  $("save-button").disabled = !state.kit.config_path;
  $("write-button").disabled = !state.kit.sd_dir;
  $("reload-button").disabled = !state.kit.config_path;
  state.fuzzy = state.kit.fuzzy_default;
  $("fuzzy").value = String(state.fuzzy);
  renderSettings();
  renderMagic();
  renderCommands();
  on("try-button", tryPhrase);
  $("try-phrase").addEventListener("keydown", (event) => { if (event.key === "Enter") tryPhrase().catch(showError); });
  on("phrases-button", listPhrases);
  on("network-button", drawNetwork);
  on("save-button", save);
  on("write-button", writeCard);
  on("zip-button", downloadZip);
  on("reload-button", async () => {
    if (confirm("Read the configuration file again? Changes not saved are lost.")) await reload();
  });
  await reload();
  document.body.dataset.ready = "yes";
}

document.addEventListener("DOMContentLoaded", () => { start().catch(showError); });
