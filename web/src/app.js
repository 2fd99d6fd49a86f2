// The panel's page: reads the host's JSON API and its event stream, and
// sends writes. Everything it needs is in this bundle; it asks only its
// own origin.
import uPlot from 'uplot';
import 'uplot/dist/uPlot.min.css';
import './app.css';

const TREND_MS = 5 * 60 * 1000;   // what a trend shows
const TRACE_LINES = 300;

const $ = (id) => document.getElementById(id);
let token = sessionStorage.getItem('xgt-token') || '';
let info = { writes: false };
const vars = new Map();           // name -> { v, at, row, cells, history, trend, showAll }
let order = [];                   // names in the host's order
let sortKey = null;
let sortDir = 1;

function headers(extra) {
  const h = Object.assign({}, extra || {});
  if (token) h.Authorization = 'Bearer ' + token;
  return h;
}

async function api(path, opts) {
  const o = Object.assign({}, opts || {});
  o.headers = headers(o.headers);
  const r = await fetch(path, o);
  if (r.status === 401) throw Object.assign(new Error('token refused'), { status: 401 });
  return r;
}

// ----- login -----
function askToken(message) {
  $('login').hidden = false;
  $('login-error').textContent = message || '';
  $('token').focus();
}

$('login-form').addEventListener('submit', (e) => {
  e.preventDefault();
  token = $('token').value.trim();
  sessionStorage.setItem('xgt-token', token);
  start();
});

// ----- values -----
function hex4(n) { return '0x' + n.toString(16).toUpperCase().padStart(4, '0'); }

function showValue(entry) {
  const v = entry.v;
  const c = entry.cells;
  if (!v.values.length) {
    c.value.textContent = '-';
    c.hex.textContent = '-';
  } else if (v.bit) {
    c.value.textContent = String(v.values[0]);
    const bits = v.values.slice(0, entry.showAll ? v.values.length : 16).join('');
    c.hex.textContent = v.count === 1 ? String(v.values[0]) : bits + (v.values.length > 16 && !entry.showAll ? '…' : '');
  } else {
    c.value.textContent = String(v.values[0]);
    const shown = v.values.slice(0, entry.showAll ? v.values.length : 4).map(hex4).join(' ');
    c.hex.textContent = shown + (v.values.length > 4 && !entry.showAll ? ' …' : '');
  }
  c.more.hidden = !(v.bit ? v.values.length > 16 : v.values.length > 4);
  c.more.textContent = entry.showAll ? 'fewer' : 'all';
  c.quality.textContent = v.quality;
  c.quality.className = 'q-' + v.quality;
  c.result.textContent = v.result === null ? '-' : v.result + ' ' + v.result_text;
  entry.row.dataset.quality = v.quality;
}

function showAge(entry) {
  const v = entry.v;
  entry.cells.age.textContent = v.age_ms === null ? '-' : formatAge(v.age_ms + (Date.now() - entry.at));
}

function formatAge(ms) {
  if (ms < 1000) return Math.round(ms) + ' ms';
  if (ms < 60000) return (ms / 1000).toFixed(1) + ' s';
  return Math.round(ms / 60000) + ' min';
}

function cell(row, cls) {
  const td = document.createElement('td');
  if (cls) td.className = cls;
  row.appendChild(td);
  return td;
}

function makeRow(v) {
  const row = document.createElement('tr');
  row.dataset.name = v.name;
  const cells = {};
  cell(row, 'name').textContent = v.name;
  cell(row).textContent = v.type + ' ' + v.address + (v.count > 1 ? ' ×' + v.count : '');
  cell(row).textContent = String(v.station);
  cells.value = cell(row, 'value num');
  const hexCell = cell(row, 'hex mono');
  cells.hex = document.createElement('span');
  cells.more = document.createElement('button');
  cells.more.type = 'button';
  cells.more.className = 'more';
  hexCell.append(cells.hex, ' ', cells.more);
  cells.age = cell(row, 'age num');
  cells.quality = cell(row, 'quality');
  cells.result = cell(row, 'result');
  const trendCell = cell(row);
  const trend = document.createElement('input');
  trend.type = 'checkbox';
  trend.className = 'trend';
  trend.title = 'trend of ' + v.name;
  trendCell.appendChild(trend);
  const writeCell = cell(row, 'write-col');
  const entry = { v, at: Date.now(), row, cells, history: [[], []], trend: false, showAll: false };
  cells.more.addEventListener('click', () => { entry.showAll = !entry.showAll; showValue(entry); });
  trend.addEventListener('change', () => { entry.trend = trend.checked; rebuildChart(); });
  if (info.writes) makeWriter(entry, writeCell);
  return entry;
}

function makeWriter(entry, td) {
  const v = entry.v;
  const outcome = document.createElement('span');
  outcome.className = 'outcome';
  const send = async (values) => {
    outcome.textContent = 'writing…';
    outcome.className = 'outcome';
    try {
      const r = await api('/api/write', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ name: v.name, values }),
      });
      const a = await r.json();
      outcome.textContent = a.ok ? 'accepted (' + a.result + ')' : a.error;
      outcome.className = 'outcome ' + (a.ok ? 'ok-text' : 'bad-text');
    } catch (e) {
      outcome.textContent = String(e.message || e);
      outcome.className = 'outcome bad-text';
    }
  };
  if (v.bit && v.count === 1) {
    const b = document.createElement('button');
    b.type = 'button';
    b.className = 'toggle';
    b.textContent = 'toggle';
    b.addEventListener('click', () => send([entry.v.values[0] ? 0 : 1]));
    td.append(b, ' ', outcome);
  } else {
    const form = document.createElement('form');
    const input = document.createElement('input');
    input.className = 'value-in';
    input.size = 10;
    input.placeholder = v.bit ? '1,0,…' : 'value[,value…]';
    input.setAttribute('aria-label', 'value for ' + v.name);
    form.appendChild(input);
    form.addEventListener('submit', (e) => {
      e.preventDefault();
      const values = input.value.split(',').map((s) => s.trim()).filter((s) => s !== '')
        .map((s) => (/^-?\d+$/.test(s) ? Number(s) : s));
      if (values.length) send(values);
    });
    td.append(form, ' ', outcome);
  }
}

function takeVars(list) {
  const now = Date.now();
  let added = false;
  for (const v of list) {
    let entry = vars.get(v.name);
    if (!entry) {
      entry = makeRow(v);
      vars.set(v.name, entry);
      order.push(v.name);
      added = true;
    }
    entry.v = v;
    entry.at = now;
    if (v.values.length) addPoint(entry, now);
    showValue(entry);
    showAge(entry);
  }
  if (added) layoutRows();
}

function takeAges(ages) {
  const now = Date.now();
  ages.forEach((age, i) => {
    const entry = vars.get(order[i]);
    if (!entry) return;
    entry.v.age_ms = age;
    entry.at = now;
    showAge(entry);
  });
}

// ----- filter and sort -----
function sortValue(entry, key) {
  const v = entry.v;
  switch (key) {
    case 'value': return v.values.length ? v.values[0] : -Infinity;
    case 'age': return v.age_ms === null ? Infinity : v.age_ms;
    case 'station': return v.station;
    case 'result': return v.result === null ? -1 : v.result;
    case 'address': return v.type + ' ' + v.address.padStart(6, '0');
    default: return v[key];
  }
}

function layoutRows() {
  const body = document.querySelector('#vars tbody');
  const filter = $('filter').value.trim().toLowerCase();
  let names = order.slice();
  if (sortKey) {
    names.sort((a, b) => {
      const x = sortValue(vars.get(a), sortKey);
      const y = sortValue(vars.get(b), sortKey);
      return (x < y ? -1 : x > y ? 1 : 0) * sortDir;
    });
  }
  for (const name of names) {
    const entry = vars.get(name);
    entry.row.hidden = filter !== '' && !name.toLowerCase().includes(filter);
    body.appendChild(entry.row);
  }
}

$('filter').addEventListener('input', layoutRows);
for (const th of document.querySelectorAll('#vars th[data-sort]')) {
  th.addEventListener('click', () => {
    const key = th.dataset.sort;
    sortDir = sortKey === key ? -sortDir : 1;
    sortKey = key;
    for (const o of document.querySelectorAll('#vars th')) o.classList.remove('asc', 'desc');
    th.classList.add(sortDir > 0 ? 'asc' : 'desc');
    layoutRows();
  });
}

// ----- trends -----
let chart = null;

function addPoint(entry, now) {
  const [ts, ys] = entry.history;
  ts.push(now / 1000);
  ys.push(entry.v.values[0]);
  while (ts.length && ts[0] < (now - TREND_MS) / 1000) { ts.shift(); ys.shift(); }
  if (ts.length > 20000) { ts.shift(); ys.shift(); }
}

function chartData() {
  const chosen = order.map((n) => vars.get(n)).filter((e) => e.trend);
  // One time axis: every point of every chosen variable, each series
  // stepping on its last value in between.
  const times = [...new Set(chosen.flatMap((e) => e.history[0]))].sort((a, b) => a - b);
  const series = chosen.map((e) => {
    const [ts, ys] = e.history;
    const out = [];
    let j = 0;
    let last = null;
    for (const t of times) {
      while (j < ts.length && ts[j] <= t) last = ys[j++];
      out.push(last);
    }
    return out;
  });
  return { chosen, data: [times, ...series] };
}

const COLOURS = ['#1f77b4', '#d62728', '#2ca02c', '#9467bd', '#ff7f0e', '#8c564b', '#e377c2', '#17becf'];

function rebuildChart() {
  if (chart) { chart.destroy(); chart = null; }
  const { chosen, data } = chartData();
  $('chart-empty').hidden = chosen.length > 0;
  $('chart').dataset.points = '0';
  if (!chosen.length) return;
  chart = new uPlot({
    width: Math.max(300, $('chart').clientWidth || 800),
    height: 260,
    series: [{}, ...chosen.map((e, i) => ({ label: e.v.name, stroke: COLOURS[i % COLOURS.length], width: 1.5 }))],
    scales: { x: { time: true } },
  }, data, $('chart'));
  refreshChart();
}

function refreshChart() {
  if (!chart) return;
  const now = Date.now();
  // A flat value still moves along in time.
  for (const e of vars.values()) if (e.trend && e.v.values.length) addPoint(e, now);
  const { data } = chartData();
  chart.setData(data);
  $('chart').dataset.points = String(data[0].length);
}

// ----- link health -----
function ms(x) { return x === null ? '-' : x.toFixed(x < 10 ? 2 : 1) + ' ms'; }

function takeStats(s) {
  const link = $('link');
  link.textContent = 'link ' + s.link;
  link.className = 'badge ' + (s.link === 'up' ? 'up' : 'down');
  const rows = [
    ['exchanges/s', s.exchanges_per_s.toFixed(0)],
    ['exchanges', s.exchanges],
    ['retries', s.retries],
    ['given up', s.given_up],
    ['exchange time', 'last ' + ms(s.exchange_ms_last) + ', longest ' + ms(s.exchange_ms_max)],
    ['full pass', 'last ' + ms(s.pass_ms_last)],
    ['reconnects', s.reconnects],
  ];
  const dl = $('stats');
  dl.textContent = '';
  for (const [k, v] of rows) {
    const dt = document.createElement('dt');
    dt.textContent = k;
    const dd = document.createElement('dd');
    dd.textContent = String(v);
    dd.dataset.key = k;
    dl.append(dt, dd);
  }
  $('codes').textContent = 'result codes: ' + (s.codes.map((c) => c.code + ' ' + c.text + ' ×' + c.count).join(', ') || 'none');
}

// ----- event stream, resumed when it drops -----
let streaming = false;

async function stream() {
  if (streaming) return;
  streaming = true;
  for (;;) {
    try {
      const r = await api('/api/events', { headers: { Accept: 'text/event-stream' } });
      if (!r.ok) throw new Error('HTTP ' + r.status);
      $('conn').textContent = 'live';
      $('conn').className = 'muted live';
      const reader = r.body.getReader();
      const dec = new TextDecoder();
      let buf = '';
      for (;;) {
        const { value, done } = await reader.read();
        if (done) break;
        buf += dec.decode(value, { stream: true });
        let end;
        while ((end = buf.indexOf('\n\n')) >= 0) {
          dispatch(buf.slice(0, end));
          buf = buf.slice(end + 2);
        }
      }
    } catch (e) {
      if (e.status === 401) { streaming = false; askToken('token refused'); return; }
    }
    $('conn').textContent = 'reconnecting…';
    $('conn').className = 'muted';
    await new Promise((res) => setTimeout(res, 1000));
  }
}

function dispatch(block) {
  let event = 'message';
  let data = '';
  for (const line of block.split('\n')) {
    if (line.startsWith('event: ')) event = line.slice(7);
    else if (line.startsWith('data: ')) data += line.slice(6);
  }
  if (!data) return;
  const payload = JSON.parse(data);
  if (event === 'vars') takeVars(payload);
  else if (event === 'ages') takeAges(payload);
  else if (event === 'stats') takeStats(payload);
}

// ----- trace -----
let paused = false;
let traceSeq = 0;
const traceLines = [];

$('pause').addEventListener('click', () => {
  paused = !paused;
  $('pause').textContent = paused ? 'Resume' : 'Pause';
});

async function pollTrace() {
  if (!paused) {
    try {
      const r = await api('/api/trace?since=' + traceSeq);
      const items = r.ok ? await r.json() : [];
      // Paused while it was on its way: what it brought is not shown.
      if (!paused) {
        for (const t of items) {
          traceSeq = Math.max(traceSeq, t.seq);
          traceLines.push((t.t_us / 1e6).toFixed(6) + (t.dir === 'tx' ? ' >> ' : ' << ') + t.hex + '  ' + t.text);
        }
        traceLines.splice(0, Math.max(0, traceLines.length - TRACE_LINES));
        $('trace').textContent = traceLines.join('\n');
      }
    } catch (e) { /* the stream tells of the connection */ }
  }
  setTimeout(pollTrace, 1000);
}

// ----- start -----
let started = false;

async function start() {
  try {
    const r = await api('/api/info');
    info = await r.json();
  } catch (e) {
    if (e.status === 401) { askToken(token ? 'token refused' : ''); return; }
    setTimeout(start, 1000);
    return;
  }
  $('login').hidden = true;
  document.body.classList.toggle('writes', !!info.writes);
  if (started) return;
  started = true;
  stream();
  pollTrace();
  setInterval(() => { for (const e of vars.values()) showAge(e); }, 250);
  setInterval(refreshChart, 500);
}

start();
