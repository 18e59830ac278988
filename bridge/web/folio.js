// The Folio elements for the platform's web pages: <folio-viewer> (the
// document viewer) and <folio-fetch> (the batch download dialog). Each element
// is a face of an instance in folio-agent, the per-user service on the
// loopback interface that serves this script: the agent runs the viewer's
// logic, the element draws what it is told and sends back what the user does.
//
//   <script src="http://127.0.0.1:8766/folio.js"></script>
//   <folio-viewer id="viewer" style="width: 900px; height: 700px"></folio-viewer>
//   await document.getElementById("viewer").DisplayImage("1001");
//
// Events to the page: "folio-painted" (a page picture was drawn),
// "folio-ready" (the element is connected to its agent instance).
"use strict";

(() => {
  const scriptUrl = document.currentScript ? new URL(document.currentScript.src) : null;
  const AGENT = scriptUrl ? scriptUrl.origin : "http://127.0.0.1:8766";

  // Key codes the viewer logic knows, by KeyboardEvent.key.
  const KEY_CODES = { PageUp: 0x21, PageDown: 0x22, ArrowLeft: 0x25, ArrowUp: 0x26, ArrowRight: 0x27, ArrowDown: 0x28 };
  const DIALOG_SERVER = 292;
  const DIALOG_GOTO = 294;
  const DIALOG_ZOOM = 208;
  const WHEEL_LINE = 40; // pixels per line when the wheel reports lines

  // ---------------------------------------------------------------------------
  // The road to one agent instance: a token, an event stream, inputs posted in
  // order (mouse moves that are still waiting are merged).
  class AgentLink {
    constructor(kind, onEvent) {
      this.kind = kind;
      this.onEvent = onEvent;
      this.queue = [];
      this.sending = false;
      this.token = null;
      this.source = null;
      this.closed = false;
    }

    async open() {
      const response = await fetch(`${AGENT}/instances`, {
        method: "POST",
        body: new URLSearchParams({ kind: this.kind }),
        credentials: "omit",
      });
      if (!response.ok) throw new Error(`folio-agent refused the element (${response.status})`);
      this.token = (await response.json()).token;
      this.base = `${AGENT}/instances/${this.token}`;
      await new Promise((resolve, reject) => {
        this.source = new EventSource(`${this.base}/events`);
        this.source.onopen = () => resolve();
        this.source.onerror = () => {
          if (this.source.readyState === EventSource.CLOSED) reject(new Error("folio-agent event stream closed"));
        };
        this.source.onmessage = (message) => {
          let event;
          try {
            event = JSON.parse(message.data);
          } catch {
            return;
          }
          this.onEvent(event);
        };
      });
      window.addEventListener("pagehide", () => this.close());
    }

    url(path) {
      return path.startsWith("/") ? `${AGENT}${path}` : `${this.base}/${path}`;
    }

    send(fields) {
      if (this.closed) return;
      if (fields.t === "move") {
        const waiting = this.queue.findIndex((f) => f.t === "move");
        if (waiting >= 0) {
          this.queue[waiting] = fields;
          return;
        }
      }
      this.queue.push(fields);
      this.pump();
    }

    async pump() {
      if (this.sending || !this.token) return;
      this.sending = true;
      while (this.queue.length) {
        const fields = this.queue.shift();
        try {
          await fetch(`${this.base}/input`, { method: "POST", body: new URLSearchParams(fields), credentials: "omit" });
        } catch {
          // The agent went away; the element stays as it is.
        }
      }
      this.sending = false;
    }

    async get(path) {
      const response = await fetch(this.url(path), { credentials: "omit" });
      if (!response.ok) throw new Error(`${response.status}`);
      return response;
    }

    close() {
      if (this.closed || !this.token) return;
      this.closed = true;
      if (this.source) this.source.close();
      navigator.sendBeacon(`${this.base}/input`, new URLSearchParams({ t: "close" }));
    }
  }

  // ---------------------------------------------------------------------------
  // Shared look: the Folio windows' palette.
  const BASE_STYLE = `
    :host { display: inline-block; position: relative; contain: strict; overflow: hidden;
            font: 12px "Noto Sans CJK SC", "WenQuanYi Zen Hei", "Microsoft YaHei", "SimSun", sans-serif;
            color: rgb(30, 40, 55); user-select: none; -webkit-user-select: none; }
    * { box-sizing: border-box; }
    .layer { position: absolute; inset: 0; display: none; z-index: 20;
             align-items: center; justify-content: center; }
    .layer.open { display: flex; }
    .layer.modal { background: rgba(20, 30, 45, 0.18); }
    .dialog { min-width: 280px; max-width: 92%; background: rgb(236, 241, 247);
              border: 1px solid rgb(120, 135, 155); border-radius: 4px;
              box-shadow: 0 6px 24px rgba(0, 0, 0, 0.28); }
    .dialog .caption { padding: 6px 10px; background: rgb(70, 120, 190); color: #fff;
                       border-radius: 3px 3px 0 0; font-weight: 600; }
    .dialog .body { padding: 14px 16px 8px; display: flex; gap: 12px; align-items: flex-start; }
    .dialog .text { white-space: pre-wrap; line-height: 1.5; }
    .dialog .lines p { margin: 0 0 8px; line-height: 1.45; }
    .dialog .field { display: flex; gap: 8px; align-items: center; margin-top: 6px; }
    .dialog input[type=text] { flex: 1; font: inherit; padding: 3px 5px; border: 1px solid rgb(140, 155, 175);
                               border-radius: 2px; background: #fff; color: inherit; min-width: 0; }
    .dialog input.number { text-align: right; }
    .dialog .buttons { display: flex; justify-content: flex-end; gap: 8px; padding: 8px 16px 12px; }
    .dialog button { font: inherit; min-width: 76px; padding: 3px 10px; border: 1px solid rgb(120, 135, 155);
                     border-radius: 3px; background: rgb(222, 231, 242); color: inherit; cursor: pointer; }
    .dialog button:hover { background: rgb(210, 223, 239); }
    .dialog button.default { border-color: rgb(70, 120, 190); box-shadow: inset 0 0 0 1px rgb(70, 120, 190); }
    .dialog button:focus-visible, .dialog input:focus-visible { outline: 2px solid rgb(70, 120, 190); outline-offset: 1px; }
    .icon { width: 32px; height: 32px; flex: none; border-radius: 50%; display: flex; align-items: center;
            justify-content: center; font: bold 20px/1 sans-serif; color: #fff; }
    .icon.information { background: rgb(70, 120, 190); }
    .icon.warning { background: rgb(222, 160, 30); border-radius: 4px; clip-path: polygon(50% 0, 100% 100%, 0 100%);
                    padding-top: 8px; font-size: 17px; }
    u { text-decoration: underline; }
    dialog.toplayer { padding: 0; border: none; background: transparent; overflow: visible; }
    dialog.toplayer::backdrop { background: rgba(20, 30, 45, 0.18); }
  `;

  // "确定(&O)" as text with its mnemonic underlined, and the key.
  function mnemonicLabel(element, text) {
    const at = text.indexOf("&");
    element.textContent = "";
    if (at < 0 || at + 1 >= text.length) {
      element.textContent = text;
      return null;
    }
    element.append(text.slice(0, at));
    const key = document.createElement("u");
    key.textContent = text[at + 1];
    element.append(key, text.slice(at + 2));
    return text[at + 1].toLowerCase();
  }

  function make(tag, className, parent, text) {
    const element = document.createElement(tag);
    if (className) element.className = className;
    if (text !== undefined) element.textContent = text;
    if (parent) parent.append(element);
    return element;
  }

  // A modal dialog inside the element: caption, body, buttons. Returns the
  // parts; `close()` removes it and gives the focus back.
  function openDialog(host, layer, caption) {
    const previous = host.shadowRoot.activeElement;
    const box = make("div", "dialog", null);
    box.setAttribute("role", "dialog");
    box.setAttribute("aria-modal", "true");
    make("div", "caption", box, caption);
    const body = make("div", "body", box);
    const buttons = make("div", "buttons", box);
    layer.append(box);
    // A <dialog> layer shows in the page's top layer (the download dialog is too small to hold one).
    if (layer.tagName === "DIALOG") {
      if (!layer.open) layer.showModal();
    } else {
      layer.classList.add("open", "modal");
    }
    const keys = new Map();
    box.addEventListener("keydown", (event) => {
      if (event.altKey && keys.has(event.key.toLowerCase())) {
        event.preventDefault();
        keys.get(event.key.toLowerCase()).click();
      }
      event.stopPropagation();
    });
    return {
      box,
      body,
      addButton(text, isDefault, action) {
        const button = make("button", isDefault ? "default" : "", buttons);
        button.type = "button";
        const key = mnemonicLabel(button, text);
        if (key) keys.set(key, button);
        button.addEventListener("click", action);
        return button;
      },
      close() {
        box.remove();
        if (!layer.querySelector(".dialog")) {
          if (layer.tagName === "DIALOG") layer.close();
          else layer.classList.remove("open", "modal");
        }
        if (previous && previous.isConnected) previous.focus({ preventScroll: true });
      },
    };
  }

  // A message box: text, caption, icon, and OK, OK and Cancel, or Yes and No.
  // Escape is Cancel (or OK when there is no Cancel; a Yes/No question must be answered).
  function messageBox(host, layer, event, answer) {
    const dialog = openDialog(host, layer, event.caption);
    dialog.box.classList.add("message");
    if (event.icon === "information" || event.icon === "warning")
      make("div", `icon ${event.icon}`, dialog.body, event.icon === "information" ? "i" : "!");
    make("div", "text", dialog.body, event.text);
    const finish = (ok) => {
      dialog.close();
      answer(ok);
    };
    const yesNo = event.buttons === "yesno";
    const ok = dialog.addButton(yesNo ? "是(&Y)" : "确定", true, () => finish(true));
    if (event.buttons === "okcancel") dialog.addButton("取消", false, () => finish(false));
    if (yesNo) dialog.addButton("否(&N)", false, () => finish(false));
    dialog.box.addEventListener("keydown", (key) => {
      if (key.key === "Escape" && !yesNo) finish(event.buttons !== "okcancel");
    });
    ok.focus();
  }

  // ---------------------------------------------------------------------------
  // <folio-viewer>
  const VIEWER_STYLE = `
    :host { width: 640px; height: 480px; }
    .viewer { position: absolute; inset: 0; background: var(--folio-background, #b0b0ff); outline: none; }
    .viewer.wait, .viewer.wait * { cursor: progress !important; }
    .toolbar { position: absolute; left: 0; right: 0; top: 0; display: flex; align-items: center; gap: 1px;
               padding: 0 4px; background: linear-gradient(rgb(244, 247, 251), rgb(228, 235, 244));
               border-bottom: 1px solid rgb(188, 200, 216); }
    .toolbar button { width: 24px; height: 22px; padding: 0; border: 1px solid transparent; border-radius: 3px;
                      background: transparent; display: flex; align-items: center; justify-content: center;
                      cursor: pointer; }
    .toolbar button:hover { background: rgb(214, 226, 242); border-color: rgb(160, 182, 212); }
    .toolbar button:active { background: rgb(196, 212, 234); }
    .toolbar button img { width: 16px; height: 16px; pointer-events: none; }
    .toolbar .separator { width: 1px; height: 18px; margin: 0 4px; background: rgb(188, 200, 216); }
    .status { position: absolute; left: 0; right: 0; bottom: 0; display: flex; background: rgb(236, 241, 247);
              border-top: 1px solid rgb(188, 200, 216); }
    .status .pane { flex: none; display: flex; align-items: center; padding: 0 6px; margin: 3px 2px 3px 0;
                    border: 1px solid rgb(200, 210, 224); border-radius: 2px; white-space: nowrap; overflow: hidden;
                    text-overflow: ellipsis; }
    .status .pane.last { flex: 1; }
    .status .grip { width: 14px; flex: none; background:
                    radial-gradient(circle, rgb(150, 165, 185) 1px, transparent 1.5px) 0 0 / 4px 4px; margin: 10px 1px 2px 0; }
    .cell { position: absolute; overflow: hidden; outline: none; background: rgb(228, 231, 236); touch-action: none; }
    .cell canvas { position: absolute; left: 0; top: 0; }
    .cell.hidden { display: none; }
    .marker { position: absolute; background: #000; }
    .menu { position: absolute; z-index: 30; min-width: 120px; padding: 3px 0; background: #fff;
            border: 1px solid rgb(150, 165, 185); border-radius: 3px; box-shadow: 0 4px 14px rgba(0, 0, 0, 0.22); }
    .menu .item { position: relative; padding: 4px 24px 4px 22px; white-space: nowrap; cursor: default; }
    .menu .item:hover, .menu .item.open { background: rgb(70, 120, 190); color: #fff; }
    .menu .item.popup::after { content: "▸"; position: absolute; right: 8px; }
    .menu .rule { height: 1px; margin: 3px 6px; background: rgb(210, 218, 228); }
    .menu .menu { left: 100%; top: -4px; display: none; color: rgb(30, 40, 55); }
    .menu .item.open > .menu { display: block; }
    .picker .list { height: 220px; width: 360px; overflow: auto; border: 1px solid rgb(140, 155, 175);
                    background: #fff; margin-top: 6px; }
    .picker .row { padding: 3px 8px; cursor: default; white-space: nowrap; }
    .picker .row:hover { background: rgb(228, 236, 246); }
    .picker .row.chosen { background: rgb(70, 120, 190); color: #fff; }
    .picker .row.folder::before { content: ""; display: inline-block; width: 14px; height: 10px; margin-right: 6px;
                                  vertical-align: -1px; background: rgb(232, 186, 70); border-radius: 1px 3px 2px 2px;
                                  box-shadow: inset 0 3px 0 rgb(214, 160, 50); }
    .picker .where { font-weight: 600; word-break: break-all; }
    .picker .body { flex-direction: column; align-items: stretch; }
  `;

  class FolioViewer extends HTMLElement {
    constructor() {
      super();
      const root = this.attachShadow({ mode: "open" });
      make("style", null, root, BASE_STYLE + VIEWER_STYLE);
      this.frame = make("div", "viewer", root);
      this.frame.tabIndex = -1;
      this.toolbar = make("div", "toolbar", this.frame);
      this.area = make("div", "area", this.frame);
      this.status = make("div", "status", this.frame);
      this.menuLayer = make("div", "menus", this.frame);
      this.layer = make("div", "layer", this.frame);
      this.cells = new Map(); // id -> cell state
      this.markers = [];
      this.panes = new Map();
      this.pictures = new Map(); // src -> Promise<ImageBitmap>, the last few
      this.displays = new Map(); // id -> resolve
      this.nextDisplay = 1;
      this.dialog = null;
      this.link = null;
      this.ready = null;
      this.installInput();
    }

    connectedCallback() {
      if (this.ready) return;
      this.link = new AgentLink("viewer", (event) => this.onEvent(event));
      this.ready = this.link.open().then(
        () => {
          this.observeSize();
          this.dispatchEvent(new CustomEvent("folio-ready"));
        },
        (error) => {
          this.status.textContent = `folio-agent: ${error.message}`;
          throw error;
        },
      );
      this.ready.catch(() => {});
    }

    disconnectedCallback() {
      if (this.link) this.link.close();
      if (this.resizeObserver) this.resizeObserver.disconnect();
      this.ready = null;
    }

    // The control's method: loads the record and settles when the load has
    // ended (the first page painted, or a failure shown), whatever happened.
    async DisplayImage(text) {
      try {
        await this.ready;
      } catch {
        return;
      }
      const id = this.nextDisplay++;
      const done = new Promise((resolve) => this.displays.set(id, resolve));
      this.link.send({ t: "display", text: String(text ?? ""), id: String(id) });
      await done;
    }

    // ---- size ---------------------------------------------------------------
    observeSize() {
      let scheduled = false;
      let reported = "";
      const report = () => {
        scheduled = false;
        const box = this.getBoundingClientRect();
        const size = { w: String(Math.round(box.width)), h: String(Math.round(box.height)), dpr: String(window.devicePixelRatio || 1) };
        const key = `${size.w}x${size.h}@${size.dpr}`;
        if (key === reported) return;
        reported = key;
        this.link.send({ t: "resize", ...size });
      };
      this.resizeObserver = new ResizeObserver(() => {
        if (!scheduled) {
          scheduled = true;
          requestAnimationFrame(report);
        }
      });
      this.resizeObserver.observe(this);
      const watchRatio = () => {
        const query = matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`);
        query.addEventListener("change", () => {
          report();
          watchRatio();
        }, { once: true });
      };
      watchRatio();
      report();
    }

    // ---- events from the agent ----------------------------------------------
    onEvent(event) {
      switch (event.t) {
        case "layout": return this.buildLayout(event);
        case "pane": return this.setPane(event.id, event.text);
        case "box": return this.showBox(event);
        case "dialog": return this.showDialog(event);
        case "dialogEnd": return this.endDialog();
        case "pick": return this.pickFolder(event);
        case "cursor": return this.frame.classList.toggle("wait", event.wait);
        case "fill": return this.fill(event.rect, event.fill);
        case "menu": return this.openMenu(event.x, event.y);
        case "focus": return this.frame.focus({ preventScroll: true });
        case "cell": return this.cellEvent(event);
        case "view": return this.setView(event);
        case "prefetch": return void this.prefetch(event.src);
        case "done": return this.finishDisplay(event.id);
      }
    }

    buildLayout(layout) {
      this.layout = layout;
      this.frame.style.setProperty("--folio-background", layout.background);
      this.toolbar.style.height = `${layout.toolbarHeight}px`;
      this.status.style.height = `${layout.statusHeight}px`;
      this.toolbar.textContent = "";
      for (const button of layout.toolbar) {
        if (!button) {
          make("span", "separator", this.toolbar);
          continue;
        }
        const element = make("button", null, this.toolbar);
        element.type = "button";
        element.dataset.command = button.id;
        element.tabIndex = -1;
        element.setAttribute("aria-label", button.icon);
        const icon = make("img", null, element);
        icon.alt = "";
        icon.src = `${AGENT}/assets/icons/${button.icon}.svg`;
        element.addEventListener("click", () => this.command(button.id));
      }
      this.status.textContent = "";
      layout.panes.forEach((pane, index) => {
        const last = index === layout.panes.length - 1;
        const element = make("div", last ? "pane last" : "pane", this.status, pane.text);
        element.dataset.pane = pane.id;
        if (!last) element.style.width = `${pane.width - 2}px`;
        this.panes.set(pane.id, element);
      });
      make("div", "grip", this.status);
    }

    setPane(id, text) {
      const pane = this.panes.get(id);
      if (pane) pane.textContent = text;
    }

    command(id) {
      this.closeMenu();
      this.link.send({ t: "command", id: String(id) });
    }

    // ---- dialogs ------------------------------------------------------------
    showBox(event) {
      messageBox(this, this.layer, event, (ok) =>
        this.link.send({ t: "answer", req: String(event.req), ok: ok ? "1" : "0" }));
    }

    showDialog(event) {
      if (event.again && this.dialog) {
        // The value was refused: the same dialog stays, the field takes the focus again.
        this.dialog.req = event.req;
        this.dialog.setBusy(false);
        this.dialog.field.focus();
        this.dialog.field.select();
        return;
      }
      const spec = this.layout.dialogs.find((d) => d.id === event.dialog);
      if (!spec) return this.link.send({ t: "answer", req: String(event.req), ok: "0" });
      const dialog = openDialog(this, this.layer, spec.caption);
      dialog.box.dataset.dialog = spec.id;
      const lines = make("div", "lines", dialog.body);
      for (const line of spec.lines) make("p", null, lines, line);
      const row = make("div", "field", lines);
      if (spec.label) make("label", null, row, spec.label);
      const field = make("input", spec.id === DIALOG_GOTO ? "number" : "", row);
      field.type = "text";
      field.value = event.text;
      if (spec.id === DIALOG_GOTO) {
        field.inputMode = "numeric";
        field.addEventListener("input", () => {
          const digits = field.value.replace(/[^0-9]/g, "");
          if (digits !== field.value) field.value = digits;
        });
      }
      const state = { req: event.req, field, close: () => dialog.close() };
      const answer = (ok) => {
        if (state.busy) return;
        state.setBusy(true);
        this.link.send({ t: "answer", req: String(state.req), ok: ok ? "1" : "0", text: field.value });
      };
      const ok = dialog.addButton(spec.ok, true, () => answer(true));
      const cancel = dialog.addButton(spec.cancel, false, () => answer(false));
      state.setBusy = (busy) => {
        state.busy = busy;
        ok.disabled = cancel.disabled = busy;
      };
      state.setBusy(false);
      dialog.box.addEventListener("keydown", (key) => {
        if (key.key === "Enter") answer(true);
        if (key.key === "Escape") answer(false);
      });
      this.dialog = state;
      field.focus();
      if (spec.id === DIALOG_GOTO) field.setSelectionRange(0, Math.min(1, field.value.length));
    }

    endDialog() {
      if (!this.dialog) return;
      this.dialog.close();
      this.dialog = null;
    }

    // The agent's folder picker: folders below the user's home folder only.
    async pickFolder(event) {
      const dialog = openDialog(this, this.layer, event.title);
      dialog.box.classList.add("picker");
      const where = make("div", "where", dialog.body);
      const list = make("div", "list", dialog.body);
      list.setAttribute("role", "listbox");
      const newRow = make("div", "field", dialog.body);
      const newName = make("input", "", newRow);
      newName.type = "text";
      newName.placeholder = "新建文件夹";
      let path = "";
      let chosen = null;
      const finish = (ok) => {
        dialog.close();
        const folder = chosen === null ? path : path ? `${path}/${chosen}` : chosen;
        this.link.send({ t: "answer", req: String(event.req), ok: ok ? "1" : "0", folder });
      };
      const show = async (next) => {
        let listing;
        try {
          const query = new URLSearchParams({ req: String(event.req), path: next });
          listing = await (await this.link.get(`folders?${query}`)).json();
        } catch {
          return;
        }
        path = listing.path;
        chosen = null;
        where.textContent = `~/${path}`;
        list.textContent = "";
        if (path) {
          const up = make("div", "row", list, "..");
          up.addEventListener("dblclick", () => show(path.split("/").slice(0, -1).join("/")));
        }
        for (const name of listing.folders) {
          const row = make("div", "row folder", list, name);
          row.dataset.folder = name;
          row.addEventListener("click", () => {
            for (const other of list.querySelectorAll(".chosen")) other.classList.remove("chosen");
            row.classList.add("chosen");
            chosen = name;
          });
          row.addEventListener("dblclick", () => show(path ? `${path}/${name}` : name));
        }
      };
      const make_ = dialog.addButton("新建文件夹", false, async () => {
        const name = newName.value.trim();
        if (!name) return;
        await fetch(`${this.link.base}/input`, {
          method: "POST",
          body: new URLSearchParams({ t: "mkdir", req: String(event.req), path, name }),
          credentials: "omit",
        }).catch(() => {});
        newName.value = "";
        await show(path);
      });
      make_.classList.add("make");
      dialog.addButton("确定", true, () => finish(true));
      dialog.addButton("取消", false, () => finish(false));
      dialog.box.addEventListener("keydown", (key) => {
        if (key.key === "Escape") finish(false);
      });
      await show("");
      list.focus();
    }

    // ---- marker bars ---------------------------------------------------------
    fill([left, top, right, bottom], fill) {
      // A background fill wipes the black bars it covers.
      this.markers = this.markers.filter((marker) => {
        const [l, t, r, b] = marker.rect;
        const covered = l >= left && t >= top && r <= right && b <= bottom;
        if (covered) marker.element.remove();
        return !covered;
      });
      if (fill !== "black") return;
      const element = make("div", "marker", this.area);
      Object.assign(element.style, {
        left: `${left}px`, top: `${top}px`, width: `${right - left}px`, height: `${bottom - top}px`,
      });
      this.markers.push({ rect: [left, top, right, bottom], element });
    }

    // ---- context menu --------------------------------------------------------
    openMenu(x, y) {
      this.closeMenu();
      const build = (entries, parent) => {
        const menu = make("div", "menu", parent);
        menu.setAttribute("role", "menu");
        for (const entry of entries) {
          if (!entry) {
            make("div", "rule", menu);
            continue;
          }
          const item = make("div", entry.items ? "item popup" : "item", menu);
          item.setAttribute("role", "menuitem");
          mnemonicLabel(item, entry.title ?? entry.text);
          if (entry.items) {
            item.addEventListener("pointerenter", () => {
              for (const open of menu.querySelectorAll(":scope > .item.open")) open.classList.remove("open");
              item.classList.add("open");
            });
            build(entry.items, item);
          } else {
            item.dataset.command = entry.id;
            item.addEventListener("pointerenter", () => {
              for (const open of menu.querySelectorAll(":scope > .item.open")) open.classList.remove("open");
            });
            item.addEventListener("click", (event) => {
              event.stopPropagation();
              this.command(entry.id);
            });
          }
        }
        return menu;
      };
      const menu = build(this.layout.menu, this.menuLayer);
      menu.classList.add("context");
      const box = this.getBoundingClientRect();
      menu.style.left = `${Math.min(x, Math.max(0, box.width - menu.offsetWidth - 2))}px`;
      menu.style.top = `${Math.min(y, Math.max(0, box.height - menu.offsetHeight - 2))}px`;
      this.menu = menu;
    }

    closeMenu() {
      if (this.menu) this.menu.remove();
      this.menu = null;
    }

    // ---- cells and the page component ---------------------------------------
    cellEvent(event) {
      if (event.op === "create") {
        const element = make("div", "cell", this.area);
        element.tabIndex = 0;
        const canvas = make("canvas", null, element);
        const cell = { id: event.cell, element, canvas, view: null, bitmap: null, src: null };
        this.cells.set(event.cell, cell);
        this.wireCell(cell);
        return;
      }
      const cell = this.cells.get(event.cell);
      if (!cell) return;
      if (event.op === "place") {
        const [left, top, right, bottom] = event.rect;
        Object.assign(cell.element.style, {
          left: `${left}px`, top: `${top}px`, width: `${right - left}px`, height: `${bottom - top}px`,
        });
        cell.element.classList.remove("hidden");
      } else if (event.op === "hide") {
        cell.element.classList.add("hidden");
      } else if (event.op === "focus") {
        cell.element.focus({ preventScroll: true });
      } else if (event.op === "destroy") {
        cell.element.remove();
        this.cells.delete(event.cell);
      }
    }

    // The decoded picture of a page URL; the last few are kept.
    picture(src) {
      let entry = this.pictures.get(src);
      if (!entry) {
        entry = this.link.get(src)
          .then((response) => response.blob())
          .then((blob) => createImageBitmap(blob, { imageOrientation: "none" })
            .catch(() => createImageBitmap(blob)));
        this.pictures.set(src, entry);
        entry.catch(() => this.pictures.delete(src));
        while (this.pictures.size > 4) {
          const [oldest, stale] = this.pictures.entries().next().value;
          this.pictures.delete(oldest);
          stale.then((bitmap) => {
            if (![...this.cells.values()].some((cell) => cell.bitmap === bitmap)) bitmap.close();
          }, () => {});
        }
      } else {
        this.pictures.delete(src);
        this.pictures.set(src, entry);
      }
      return entry;
    }

    // A page prepared ahead: decoded now, and scaled as the current page is
    // shown, so that paging to it paints at once.
    async prefetch(src) {
      let bitmap;
      try {
        bitmap = await this.picture(src);
      } catch {
        return;
      }
      for (const cell of this.cells.values()) {
        const view = cell.view;
        if (!view || view.rot % 360 !== 0 || view.pw !== bitmap.width || view.ph !== bitmap.height) continue;
        const scale = view.zoom / 100;
        if (scale < 1) this.scaledCopy(src, bitmap, Math.round(bitmap.width * scale), Math.round(bitmap.height * scale));
      }
    }

    // Zoomed out, the page is drawn from a smoothly scaled copy made once per
    // size (off the main thread), so painting and panning stay quick. Null
    // while the copy is being made.
    scaledCopy(src, bitmap, width, height, repaint) {
      if (width < 1 || height < 1) return null;
      this.scaled = this.scaled || new Map();
      const key = `${src}|${width}x${height}`;
      const entry = this.scaled.get(key);
      if (entry) return entry.copy;
      const made = { copy: null };
      this.scaled.set(key, made);
      createImageBitmap(bitmap, { resizeWidth: width, resizeHeight: height, resizeQuality: "high" }).then((copy) => {
        made.copy = copy;
        if (repaint) repaint();
      }, () => this.scaled.delete(key));
      while (this.scaled.size > 6) {
        const [oldest, stale] = this.scaled.entries().next().value;
        this.scaled.delete(oldest);
        if (stale.copy) stale.copy.close();
      }
      return null;
    }

    async setView(view) {
      const cell = this.cells.get(view.cell);
      if (!cell) return;
      cell.view = view;
      if (view.src !== cell.src) {
        cell.src = view.src;
        cell.bitmap = null;
        if (view.src) {
          try {
            const bitmap = await this.picture(view.src);
            if (cell.src !== view.src) return;
            cell.bitmap = bitmap;
          } catch {
            cell.bitmap = null;
          }
        }
        // Views that came while the picture was on its way are drawn with it.
        return this.paint(cell);
      }
      if (cell.bitmap || !cell.src) this.paint(cell);
    }

    // Draws the cell's view: the page centred when smaller than the cell,
    // else shifted by the scroll position; rotated; one picture pixel per
    // device pixel at 100 %.
    paint(cell) {
      const view = cell.view;
      const ratio = view.dpr || 1;
      const canvas = cell.canvas;
      const deviceWidth = Math.max(1, Math.round(view.vw * ratio));
      const deviceHeight = Math.max(1, Math.round(view.vh * ratio));
      if (canvas.width !== deviceWidth) canvas.width = deviceWidth;
      if (canvas.height !== deviceHeight) canvas.height = deviceHeight;
      canvas.style.width = `${view.vw}px`;
      canvas.style.height = `${view.vh}px`;
      const context = canvas.getContext("2d", { alpha: false });
      context.setTransform(1, 0, 0, 1, 0, 0);
      context.fillStyle = "rgb(228, 231, 236)";
      context.fillRect(0, 0, deviceWidth, deviceHeight);
      const bitmap = cell.bitmap;
      if (!bitmap || !view.src) return;
      const scale = view.zoom / 100; // device pixels per picture pixel
      const turned = view.rot % 180 !== 0;
      const shownWidth = (turned ? view.ph : view.pw) * scale;
      const shownHeight = (turned ? view.pw : view.ph) * scale;
      const x = shownWidth < deviceWidth ? (deviceWidth - shownWidth) / 2 : -view.sx * ratio;
      const y = shownHeight < deviceHeight ? (deviceHeight - shownHeight) / 2 : -view.sy * ratio;
      context.fillStyle = "rgba(0, 0, 0, 0.16)";
      context.fillRect(Math.round(x), Math.round(y) + 2, Math.round(shownWidth) + 1, Math.round(shownHeight));
      context.imageSmoothingEnabled = scale < 1;
      context.imageSmoothingQuality = "high";
      context.translate(x + shownWidth / 2, y + shownHeight / 2);
      context.rotate((view.rot * Math.PI) / 180);
      const width = Math.round(view.pw * scale), height = Math.round(view.ph * scale);
      const copy = scale < 1 ? this.scaledCopy(view.src, bitmap, width, height, () => {
        if (cell.view === view) this.paint(cell);
      }) : null;
      context.drawImage(copy || bitmap, -width / 2, -height / 2, width, height);
      context.setTransform(1, 0, 0, 1, 0, 0);
      this.dispatchEvent(new CustomEvent("folio-painted", { detail: { src: view.src, zoom: view.zoom, rotation: view.rot } }));
    }

    finishDisplay(id) {
      const resolve = this.displays.get(id);
      if (!resolve) return;
      this.displays.delete(id);
      // The page is painted once its picture is in; a failed load settles at once.
      const pending = [...this.cells.values()].filter((cell) => cell.src && !cell.bitmap).map((cell) =>
        this.picture(cell.src).then(() => new Promise((r) => requestAnimationFrame(r)), () => {}));
      Promise.all(pending).then(() => resolve());
    }

    // ---- input ---------------------------------------------------------------
    // Positions in the cell's CSS pixels; buttons 1 left, 2 right, 4 middle;
    // shift 1 Shift, 2 Ctrl, 4 Alt.
    wireCell(cell) {
      const element = cell.element;
      const shift = (event) => (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0);
      const where = (event) => {
        const box = element.getBoundingClientRect();
        return { x: String(Math.round(event.clientX - box.left)), y: String(Math.round(event.clientY - box.top)) };
      };
      const buttonOf = (event) => ({ 0: 1, 1: 4, 2: 2 })[event.button] ?? 0;
      const heldButton = (event) => ((event.buttons & 1) ? 1 : 0) | ((event.buttons & 2) ? 2 : 0) | ((event.buttons & 4) ? 4 : 0);
      const send = (fields) => this.link.send({ cell: String(cell.id), ...fields });
      element.addEventListener("pointerdown", (event) => {
        this.closeMenu();
        element.focus({ preventScroll: true });
        if (event.button === 0) element.setPointerCapture(event.pointerId);
        send({ t: "down", button: String(buttonOf(event)), shift: String(shift(event)), ...where(event) });
      });
      element.addEventListener("pointermove", (event) => {
        if (!event.buttons) return;
        send({ t: "move", button: String(heldButton(event)), shift: String(shift(event)), ...where(event) });
      });
      element.addEventListener("click", () => send({ t: "click" }));
      element.addEventListener("dblclick", () => send({ t: "dblclick" }));
      element.addEventListener("contextmenu", (event) => event.preventDefault());
      element.addEventListener("keydown", (event) => {
        const code = KEY_CODES[event.key];
        if (code === undefined) return;
        event.preventDefault();
        send({ t: "key", code: String(code), shift: String(shift(event)) });
      });
    }

    installInput() {
      // The control's wheel rule: up scrolls up, down scrolls down, by the wheel's amount.
      this.frame.addEventListener("wheel", (event) => {
        if (this.layer.classList.contains("open")) return;
        event.preventDefault();
        const unit = event.deltaMode === 1 ? WHEEL_LINE : event.deltaMode === 2 ? 400 : 1;
        const delta = -Math.round(event.deltaY * unit);
        if (delta) this.link.send({ t: "wheel", delta: String(delta) });
        this.frame.focus({ preventScroll: true });
      }, { passive: false });
      this.frame.addEventListener("pointerdown", (event) => {
        if (this.menu && !this.menu.contains(event.target)) this.closeMenu();
      });
      this.frame.addEventListener("keydown", (event) => {
        if (event.key === "Escape") this.closeMenu();
        // With the viewer itself focused (after a load or the wheel) the page's keys still reach the page.
        const code = KEY_CODES[event.key];
        const cell = [...this.cells.values()].pop();
        if (code === undefined || !cell || event.defaultPrevented || this.layer.classList.contains("open")) return;
        event.preventDefault();
        const shift = (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0);
        this.link.send({ t: "key", cell: String(cell.id), code: String(code), shift: String(shift) });
      });
    }
  }

  if (!customElements.get("folio-viewer")) customElements.define("folio-viewer", FolioViewer);

  // ---------------------------------------------------------------------------
  // <folio-fetch>: the download control's progress dialog. Its controls sit
  // where the dialog's layout puts them (225 x 138 dialog units filling the
  // element), the animation plays while the control waits and works.
  const DIALOG_UNITS = { width: 225, height: 138 };
  const FETCH_STYLE = `
    :host { width: 340px; height: 200px; }
    .dialog-face { position: absolute; inset: 0; background: rgb(236, 241, 247); border: 1px solid rgb(188, 200, 216); }
    .dialog-face.wait, .dialog-face.wait * { cursor: progress !important; }
    .control { position: absolute; white-space: pre; overflow: hidden; font-size: 11px; line-height: 1; }
    div.control { display: flex; align-items: center; overflow: visible; }
    .bar { border: 1px solid rgb(140, 155, 175); background: #fff; border-radius: 2px; }
    .bar .fill { height: 100%; width: 0; background: linear-gradient(rgb(110, 170, 235), rgb(60, 120, 200)); transition: width 0.15s; }
    .face-button { font: inherit; padding: 0; border: 1px solid rgb(120, 135, 155); border-radius: 3px;
                   background: rgb(222, 231, 242); color: inherit; cursor: pointer; }
    .face-button:hover:enabled { background: rgb(210, 223, 239); }
    .face-button:disabled { color: rgb(150, 160, 175); cursor: default; }
    .hidden { display: none !important; }
  `;
  // id: [x, y, width, height] in dialog units.
  const FETCH_CONTROLS = {
    209: [7, 7, 213, 37], 212: [15, 15, 20, 20], 211: [56, 24, 51, 8], 210: [7, 52, 110, 8], 205: [7, 65, 213, 8],
    201: [7, 78, 213, 10], 206: [7, 92, 213, 8], 207: [7, 104, 172, 8], 202: [79, 117, 56, 14], 203: [147, 117, 58, 14],
  };
  const FRAMES = 31;
  const FRAME_RATE = 15;

  // Our animation, 31 frames of 272 x 60: a page travels from the server to the folder.
  function drawDownloadFrame(context, frame) {
    const w = 272, h = 60;
    context.clearRect(0, 0, w, h);
    // The server.
    context.fillStyle = "rgb(90, 110, 140)";
    context.fillRect(16, 10, 34, 40);
    context.fillStyle = "rgb(150, 200, 120)";
    for (let i = 0; i < 3; ++i) context.fillRect(22, 16 + i * 11, 6, 4);
    // The folder.
    context.fillStyle = "rgb(232, 186, 70)";
    context.fillRect(220, 20, 38, 28);
    context.fillRect(220, 15, 16, 7);
    context.fillStyle = "rgb(245, 208, 110)";
    context.fillRect(220, 25, 38, 23);
    // The page on its way, and the dots of the road.
    const t = frame / (FRAMES - 1);
    context.fillStyle = "rgb(170, 185, 205)";
    for (let x = 60; x < 212; x += 10) context.fillRect(x, 33, 3, 3);
    const x = 56 + t * 150, y = 16 + Math.sin(t * Math.PI) * -8;
    context.fillStyle = "#fff";
    context.strokeStyle = "rgb(70, 120, 190)";
    context.lineWidth = 1.5;
    context.fillRect(x, y, 20, 26);
    context.strokeRect(x + 0.5, y + 0.5, 20, 26);
    context.fillStyle = "rgb(70, 120, 190)";
    for (let i = 0; i < 4; ++i) context.fillRect(x + 4, y + 6 + i * 5, 12, 1.5);
  }

  class FolioFetch extends HTMLElement {
    constructor() {
      super();
      const root = this.attachShadow({ mode: "open" });
      make("style", null, root, BASE_STYLE + FETCH_STYLE);
      this.face = make("div", "dialog-face", root);
      this.layer = make("dialog", "toplayer", root);
      // Escape is the dialogs' own Cancel, not the top layer's.
      this.layer.addEventListener("cancel", (event) => event.preventDefault());
      this.controls = new Map();
      this.root = "";
      this.pending = new Map();
      this.next = 1;
      this.closeRequested = false;
    }

    connectedCallback() {
      if (this.ready) return;
      this.link = new AgentLink("fetch", (event) => this.onEvent(event));
      this.ready = this.link.open().then(() => this.dispatchEvent(new CustomEvent("folio-ready")));
      this.ready.catch((error) => {
        this.face.textContent = `folio-agent: ${error.message}`;
      });
    }

    disconnectedCallback() {
      if (this.link) this.link.close();
      this.stopAnimation();
      this.ready = null;
    }

    // The control's method: adds the list's items and downloads the list;
    // settles when the batch has ended.
    async DownloadImage(text) {
      await this.call({ t: "download", text: String(text ?? "") });
    }

    // The download root ("ImagePath"). Reading gives the agent's value; a page
    // cannot name a folder, so setting it lets the user pick the root in the
    // agent's folder picker (the value given is not used as a path).
    get bstrFilePath() {
      return this.root;
    }

    set bstrFilePath(_value) {
      this.call({ t: "pickRoot" });
    }

    async call(fields) {
      try {
        await this.ready;
      } catch {
        return;
      }
      const id = this.next++;
      const done = new Promise((resolve) => this.pending.set(id, resolve));
      this.link.send({ ...fields, id: String(id) });
      await done;
    }

    onEvent(event) {
      switch (event.t) {
        case "layout": return this.buildLayout(event);
        case "text": return this.setText(event.id, event.text);
        case "progress": return this.setProgress(event.value);
        case "finished": return this.finish();
        case "closeHost": return this.requestClose();
        case "cursor": return this.face.classList.toggle("wait", event.wait);
        case "root": this.root = event.value; return;
        case "box": return messageBox(this, this.layer, event, (ok) =>
          this.link.send({ t: "answer", req: String(event.req), ok: ok ? "1" : "0" }));
        case "pick": return FolioViewer.prototype.pickFolder.call(this, event);
        case "done": {
          const resolve = this.pending.get(event.id);
          this.pending.delete(event.id);
          if (resolve) resolve();
          if (!this.pending.size && this.closeRequested) this.close();
        }
      }
    }

    buildLayout(layout) {
      this.layout = layout;
      this.face.textContent = "";
      const place = (element, id) => {
        const [x, y, w, h] = FETCH_CONTROLS[id];
        Object.assign(element.style, {
          left: `${(x / DIALOG_UNITS.width) * 100}%`, top: `${(y / DIALOG_UNITS.height) * 100}%`,
          width: `${(w / DIALOG_UNITS.width) * 100}%`, height: `${(h / DIALOG_UNITS.height) * 100}%`,
        });
        element.dataset.control = id;
        this.controls.set(id, element);
        return element;
      };
      const animation = place(make("canvas", "control", this.face), 209);
      animation.width = 272;
      animation.height = 60;
      this.animation = animation;
      const icon = place(make("div", "control hidden", this.face), 212);
      icon.innerHTML = '<svg viewBox="0 0 32 32" width="100%" height="100%"><circle cx="16" cy="16" r="14" fill="rgb(60,150,90)"/><path d="M9 16.5l5 5 9-10" stroke="#fff" stroke-width="3" fill="none" stroke-linecap="round" stroke-linejoin="round"/></svg>';
      for (const label of layout.labels) {
        const element = place(make("div", "control", this.face, label.text), label.id);
        if (label.id === 211) element.classList.add("hidden");
      }
      const bar = place(make("div", "control bar", this.face), 201);
      this.fill = make("div", "fill", bar);
      this.setText(206, layout.pathPrefix);
      const open = place(make("button", "control face-button", this.face, layout.openFolder), 202);
      open.disabled = true;
      open.addEventListener("click", () => this.link.send({ t: "openFolder" }));
      const cancel = place(make("button", "control face-button", this.face, layout.cancel), 203);
      cancel.addEventListener("click", () => this.link.send({ t: "cancel" }));
      this.startAnimation();
    }

    setText(id, text) {
      const element = this.controls.get(id);
      if (element) element.textContent = text;
    }

    setProgress(value) {
      this.progress = Math.max(0, Math.min(100, value));
      if (this.fill) this.fill.style.width = `${this.progress}%`;
      this.controls.get(201)?.setAttribute("aria-valuenow", String(this.progress));
    }

    // The batch is over: the finished look, and the buttons for the user.
    finish() {
      this.setText(210, this.layout.stateFinished);
      this.setText(203, this.layout.close);
      this.controls.get(202).disabled = false;
      this.stopAnimation();
      this.controls.get(209).classList.add("hidden");
      this.controls.get(212).classList.remove("hidden");
      this.controls.get(211).classList.remove("hidden");
    }

    startAnimation() {
      const context = this.animation.getContext("2d");
      let frame = 0;
      drawDownloadFrame(context, frame);
      this.timer = setInterval(() => {
        frame = (frame + 1) % FRAMES;
        drawDownloadFrame(context, frame);
      }, 1000 / FRAME_RATE);
    }

    stopAnimation() {
      clearInterval(this.timer);
      this.timer = null;
    }

    // Leaving the dialog ends the page that hosts it: "folio-close" is sent
    // (a page may cancel it and close its own way), then the window is closed.
    // A close asked for during a batch waits until DownloadImage has returned.
    requestClose() {
      this.closeRequested = true;
      if (!this.pending.size) this.close();
    }

    close() {
      this.closeRequested = false;
      if (this.dispatchEvent(new CustomEvent("folio-close", { cancelable: true }))) window.close();
    }
  }

  if (!customElements.get("folio-fetch")) customElements.define("folio-fetch", FolioFetch);

  // Exposed for <folio-fetch> and for tests.
  window.Folio = Object.assign(window.Folio || {}, { AGENT, AgentLink, openDialog, messageBox, make, BASE_STYLE });
})();
