-- Wireshark dissector for the recordings of xgt-host --record: pcap files of
-- link type USER0 (147), one record a packet, laid out as docs/recording.md
-- says. Frames and replies are decoded in the words of xgt-host --trace.
--
-- Load it for one run:   wireshark -X lua_script:xgt.lua session.pcap
-- or for good: copy it into a Wireshark plugin folder (Help > About >
-- Folders); the xgt-tools package installs it into the global one.

local xgt = Proto("xgt", "XGT link recording")

local kinds = {
    [1] = "settings", [2] = "variables", [3] = "link open", [4] = "frame sent",
    [5] = "bytes received", [6] = "DataCom", [7] = "screen write", [8] = "records lost",
}
local dirs = { [0] = "host", [1] = "host -> PLC", [2] = "PLC -> host" }

local f = xgt.fields
f.version = ProtoField.uint8("xgt.version", "Format version")
f.kind = ProtoField.uint8("xgt.kind", "Kind", base.DEC, kinds)
f.dir = ProtoField.uint8("xgt.dir", "Direction", base.DEC, dirs)
f.flags = ProtoField.uint8("xgt.flags", "Flags", base.HEX)
f.relay = ProtoField.bool("xgt.flags.relay", "Relay frames", 8, nil, 0x80)
f.repeated = ProtoField.bool("xgt.flags.repeated", "Repeated at the head of a rotated file", 8, nil, 0x40)
f.failed = ProtoField.bool("xgt.flags.failed", "Failed", 8, nil, 0x01)
f.timeout = ProtoField.bool("xgt.flags.timeout", "Nothing by the deadline", 8, nil, 0x01)
f.lost = ProtoField.bool("xgt.flags.link_lost", "Link lost", 8, nil, 0x02)
f.not_sent = ProtoField.bool("xgt.flags.not_sent", "Link down, frame not sent", 8, nil, 0x01)
f.frame_out = ProtoField.bool("xgt.flags.frame_out", "Made while a frame was out", 8, nil, 0x02)

f.frame = ProtoField.bytes("xgt.frame", "Frame")
f.frame_decoded = ProtoField.string("xgt.frame.decoded", "Frame decoded")
f.command = ProtoField.string("xgt.frame.command", "Command")
f.area = ProtoField.string("xgt.frame.area", "Area")
f.address = ProtoField.uint32("xgt.frame.address", "Word address")
f.count = ProtoField.uint32("xgt.frame.count", "Count")
f.mask = ProtoField.string("xgt.frame.mask", "Bit mask")
f.data = ProtoField.string("xgt.frame.data", "Data")
f.sum = ProtoField.string("xgt.sum", "SUM")
f.station = ProtoField.uint8("xgt.frame.station", "Station")
f.rx = ProtoField.bytes("xgt.rx", "Bytes received")
f.rx_text = ProtoField.string("xgt.rx.text", "As text")
f.reason = ProtoField.string("xgt.reason", "Reason")

f.call = ProtoField.uint32("xgt.call", "ComCommunication call")
f.result = ProtoField.int32("xgt.result", "Result code")
f.result_name = ProtoField.string("xgt.result.name", "Result")
f.reply_length = ProtoField.int32("xgt.reply_length", "Reply length expected")
f.reply = ProtoField.bytes("xgt.reply", "Reply handed to DataCom")
f.reply_decoded = ProtoField.string("xgt.reply.decoded", "Reply decoded")

f.w_returned = ProtoField.int32("xgt.write.returned", "SetRegisterData returned")
f.w_type = ProtoField.int32("xgt.write.type", "Type")
f.w_station = ProtoField.int32("xgt.write.station", "Station")
f.w_count = ProtoField.int32("xgt.write.count", "Count")
f.w_conn = ProtoField.int32("xgt.write.conn_no", "Requester")
f.w_tag = ProtoField.int32("xgt.write.user_tag", "User tag")
f.w_name = ProtoField.string("xgt.write.name", "Name")
f.w_addr = ProtoField.string("xgt.write.address", "Address text")
f.w_data = ProtoField.bytes("xgt.write.data", "Data")
f.w_order = ProtoField.string("xgt.write.order", "Order")

f.setting = ProtoField.string("xgt.setting", "Setting")
f.var = ProtoField.string("xgt.var", "Variable")
f.open_text = ProtoField.string("xgt.open", "Link")
f.lost_count = ProtoField.uint32("xgt.lost_count", "Records lost")

-- The areas: letter -> takes bit writes, takes word writes.
local bit_areas = { h = true, i = true, j = true, k = true, n = true, a = true, l = true, m = true }
local word_areas = { h = true, i = true, j = true, k = true, n = true, a = true, b = true, c = true, o = true }
local type_names = {
    [0] = "h-bit", "i-bit", "j-bit", "k-bit", "n-bit", "a-bit", "l-bit", "m-bit",
    "h-word", "i-word", "j-word", "k-word", "n-word", "a-word", "b-word", "c-word", "o-word",
}

local function byte_at(s, i) return s:byte(i + 1) end  -- 0-based, as the host's code counts

local function hex_value(c)
    if c >= 48 and c <= 57 then return c - 48 end
    if c >= 65 and c <= 70 then return c - 55 end
    return -1
end

-- n two-digit bytes from offset i, least significant byte first; -1 for a
-- character that is not an upper-case hexadecimal digit.
local function lsb_first(s, i, n)
    local v = 0
    for k = n - 1, 0, -1 do
        local hi = hex_value(byte_at(s, i + 2 * k) or 0)
        local lo = hex_value(byte_at(s, i + 2 * k + 1) or 0)
        if hi < 0 or lo < 0 then return -1 end
        v = v * 256 + hi * 16 + lo
    end
    return v
end

local function byte_sum(s, from, to)
    local sum = 0
    for i = from, to - 1 do sum = sum + byte_at(s, i) end
    return sum % 256
end

local function sum_verdict(s, from, to, i)
    local wanted = string.format("%02X", byte_sum(s, from, to))
    -- A byte that is no character shows as its code.
    local have = s:sub(i + 1, i + 2):gsub("[^\32-\126]", function(c) return string.format("\\x%02X", c:byte()) end)
    if have == wanted then return "sum " .. have .. " ok" end
    return "sum " .. have .. " BAD (want " .. wanted .. ")"
end

local function letter_text(c)
    if c >= 0x20 and c < 0x7F then return string.char(c) end
    return string.format("0x%02x", c)
end

local function area_name(c, access)
    local l = string.char(c)
    if not bit_areas[l] and not word_areas[l] then
        return "unknown area '" .. letter_text(c) .. "'"
    end
    if access == "bit" and not bit_areas[l] then return "area " .. l .. " (takes no bit writes)" end
    if access == "word" and not word_areas[l] then return "area " .. l .. " (takes no word writes)" end
    return "area " .. l
end

local function framing(s, etx_at)
    local bad = {}
    if byte_at(s, 0) ~= 2 then bad[#bad + 1] = "no STX" end
    if byte_at(s, etx_at) ~= 3 then bad[#bad + 1] = "no ETX" end
    if #bad == 0 then return "" end
    return " [" .. table.concat(bad, ", ") .. "]"
end

local function hex4(v) return string.format("%04X", v) end

-- One line for a link frame, and its parts for the tree.
local function decode_link_frame(s)
    local n = #s
    if n < 5 then return string.format("short frame, %d bytes", n), {} end
    local cmd = byte_at(s, 1)
    if cmd == 114 and n == 14 then  -- 'r'
        local a, bytes = lsb_first(s, 3, 3), lsb_first(s, 9, 1)
        if a < 0 or bytes < 0 then return "read with bad digits", { command = "read" } end
        local p = { command = "read", area = area_name(byte_at(s, 2), "read"), address = math.floor(a / 2),
                    count = math.floor(bytes / 2), sum = sum_verdict(s, 1, 11, 11) }
        return string.format("read %s word %d count %d, %s%s", p.area, p.address, p.count, p.sum,
                             framing(s, 13)), p
    end
    if (cmd == 111 or cmd == 110) and n == 16 then  -- 'o', 'n'
        local a, mask = lsb_first(s, 3, 3), lsb_first(s, 9, 2)
        if a < 0 or mask < 0 then return "bit write with bad digits", { command = "bit write" } end
        local p = { command = cmd == 111 and "set" or "clear", area = area_name(byte_at(s, 2), "bit"),
                    address = math.floor(a / 2), mask = hex4(mask), sum = sum_verdict(s, 1, 13, 13) }
        return string.format("%s bit %s word %d mask %s, %s%s", p.command, p.area, p.address, p.mask,
                             p.sum, framing(s, 15)), p
    end
    if cmd == 119 and n >= 18 and (n - 14) % 4 == 0 then  -- 'w'
        local a, bytes = lsb_first(s, 3, 3), lsb_first(s, 9, 1)
        local words = math.floor((n - 14) / 4)
        local data = {}
        for i = 0, words - 1 do
            local w = lsb_first(s, 11 + 4 * i, 2)
            data[#data + 1] = w < 0 and "????" or hex4(w)
        end
        if a < 0 or bytes < 0 then return "word write with bad digits", { command = "write" } end
        local p = { command = "write", area = area_name(byte_at(s, 2), "word"), address = math.floor(a / 2),
                    count = math.floor(bytes / 2), data = table.concat(data, " "),
                    sum = sum_verdict(s, 1, n - 3, n - 3) }
        return string.format("write %s word %d count %d data %s, %s%s", p.area, p.address, p.count,
                             p.data, p.sum, framing(s, n - 1)), p
    end
    return string.format("unknown frame, command '%s', %d bytes", letter_text(cmd), n), {}
end

local function msb_first(s, i, n)
    local v = 0
    for k = 0, n - 1 do v = v * 256 + byte_at(s, i + k) end
    return v
end

local function signed32(v)
    if v >= 0x80000000 then return v - 0x100000000 end
    return v
end

local function hex_bytes(s)
    local out = {}
    for i = 1, #s do out[#out + 1] = string.format("%02X", s:byte(i)) end
    return table.concat(out, " ")
end

local function decode_relay_frame(s)
    local n = #s
    if n < 22 then return string.format("short relay frame, %d bytes", n), {} end
    local rw = byte_at(s, 2)
    local t = msb_first(s, 5, 2)
    local target, param = signed32(msb_first(s, 13, 4)), signed32(msb_first(s, 17, 4))
    local sum = byte_sum(s, 0, n - 1)
    local p = { command = rw == 0 and "relay read" or rw == 1 and "relay write" or "relay rw?",
                station = byte_at(s, 4), address = signed32(msb_first(s, 7, 4)),
                count = msb_first(s, 11, 2), area = type_names[t] or tostring(t) }
    local line = string.format("relay %s conn %d link %d station %d type %s addr %d count %d",
                               rw == 0 and "read" or rw == 1 and "write" or "rw?", byte_at(s, 1),
                               byte_at(s, 3), p.station, p.area, p.address, p.count)
    if target ~= 0 or param ~= 0 then
        line = line .. string.format(" target %d param %d", target, param)
    end
    if n > 22 then
        p.data = hex_bytes(s:sub(22, n - 1))
        line = line .. " data " .. p.data
    end
    if byte_at(s, 0) ~= n % 256 then
        line = line .. string.format(", length byte %d BAD (frame is %d)", byte_at(s, 0), n)
    end
    if byte_at(s, n - 1) == sum then
        p.sum = string.format("sum %02X ok", sum)
    else
        p.sum = string.format("sum %02X BAD (want %02X)", byte_at(s, n - 1), sum)
    end
    return line .. ", " .. p.sum, p
end

local function decode_frame(s, relay)
    if relay then return decode_relay_frame(s) end
    return decode_link_frame(s)
end

-- One line for a reply, judged against the length its frame expects.
local function decode_reply(r, expected)
    local n = #r
    if n == 0 then return "no reply" end
    local line = ""
    if expected >= 0 and n ~= expected then line = string.format("%d of %d bytes, ", n, expected) end
    if n <= 4 then return line .. "too short to check" end
    local sum = sum_verdict(r, 1, n - 3, n - 3)
    if n == 5 then return line .. "write reply '" .. letter_text(byte_at(r, 1)) .. "', " .. sum, sum end
    if (n - 5) % 4 ~= 0 then return line .. "reply '" .. letter_text(byte_at(r, 1)) .. "', " .. sum, sum end
    local words = math.floor((n - 5) / 4)
    local data = {}
    for i = 0, words - 1 do
        local w = lsb_first(r, 2 + 4 * i, 2)
        data[#data + 1] = w < 0 and "????" or hex4(w)
    end
    return line .. string.format("read reply '%s' %d word%s %s, %s", letter_text(byte_at(r, 1)), words,
                                 words == 1 and "" or "s", table.concat(data, " "), sum), sum
end

local function result_name(code)
    if code == 0 then return "retry" end
    if code == 1 then return "accepted" end
    if code == 100 then return "accepted, remote" end
    local blocks = { { 10, "bad reply" }, { 40, "no reply" }, { 70, "wrong length" },
                     { 110, "remote bad reply" }, { 140, "remote no reply" }, { 170, "remote wrong length" } }
    for _, b in ipairs(blocks) do
        if code > b[1] and code <= b[1] + 12 then return b[2] end
    end
    return "other"
end

local function printable(s)
    return "|" .. s:gsub("[^\32-\126]", ".") .. "|"
end

local function add_frame(tree, tvb, relay)
    local s = tvb:raw()
    local line, p = decode_frame(s, relay)
    tree:add(f.frame, tvb)
    local d = tree:add(f.frame_decoded, tvb, line)
    if p.command then d:add(f.command, tvb, p.command) end
    if p.station then d:add(f.station, tvb, p.station) end
    if p.area then d:add(f.area, tvb, p.area) end
    if p.address then d:add(f.address, tvb, p.address) end
    if p.count then d:add(f.count, tvb, p.count) end
    if p.mask then d:add(f.mask, tvb, p.mask) end
    if p.data then d:add(f.data, tvb, p.data) end
    if p.sum then d:add(f.sum, tvb, p.sum) end
    return line
end

-- A length of two bytes, then the bytes; nil past the end.
local function counted(tvb, at)
    if at + 2 > tvb:len() then return nil, at end
    local n = tvb(at, 2):uint()
    if at + 2 + n > tvb:len() then return nil, at end
    if n == 0 then return tvb(at, 2), at + 2, true end
    return tvb(at + 2, n), at + 2 + n, false
end

local function lines(tree, field, range)
    local n = 0
    for line in range:string():gmatch("[^\n]+") do
        tree:add(field, range, line)
        n = n + 1
    end
    return n
end

function xgt.dissector(tvb, pinfo, root)
    if tvb:len() < 4 then return 0 end
    pinfo.cols.protocol = "XGT"
    local tree = root:add(xgt, tvb())
    local kind, dir, flags = tvb(1, 1):uint(), tvb(2, 1):uint(), tvb(3, 1):uint()
    tree:add(f.version, tvb(0, 1))
    tree:add(f.kind, tvb(1, 1))
    tree:add(f.dir, tvb(2, 1))
    local ft = tree:add(f.flags, tvb(3, 1))
    pinfo.cols.src = dir == 2 and "PLC" or "host"
    pinfo.cols.dst = dir == 1 and "PLC" or dir == 2 and "host" or "driver"
    local body = tvb:len() > 4 and tvb(4) or nil
    local relay = bit32.band(flags, 0x80) ~= 0
    local info
    if kind == 1 or kind == 2 then
        ft:add(f.repeated, tvb(3, 1))
        local n = body and lines(tree, kind == 1 and f.setting or f.var, body) or 0
        info = kind == 1 and string.format("settings (%d)", n) or string.format("variables: %d", n)
        if bit32.band(flags, 0x40) ~= 0 then info = info .. ", repeated" end
    elseif kind == 3 then
        ft:add(f.failed, tvb(3, 1))
        local text = body and body:string() or ""
        if body then tree:add(f.open_text, body) end
        info = (bit32.band(flags, 1) ~= 0 and "link did not open: " or "link open: ") .. text
    elseif kind == 4 then
        ft:add(f.relay, tvb(3, 1))
        ft:add(f.failed, tvb(3, 1))
        local line = body and add_frame(tree, body, relay) or "empty frame"
        info = "> " .. line .. (bit32.band(flags, 1) ~= 0 and " (write failed)" or "")
    elseif kind == 5 then
        ft:add(f.timeout, tvb(3, 1))
        ft:add(f.lost, tvb(3, 1))
        if bit32.band(flags, 2) ~= 0 then
            if body then tree:add(f.reason, body) end
            info = "< link lost: " .. (body and body:string() or "")
        elseif bit32.band(flags, 1) ~= 0 then
            info = "< nothing by the deadline"
        elseif body then
            tree:add(f.rx, body)
            tree:add(f.rx_text, body, printable(body:raw()))
            info = string.format("< %d bytes  %s", body:len(), printable(body:raw()))
        end
    elseif kind == 6 and body and body:len() >= 12 then
        ft:add(f.relay, tvb(3, 1))
        ft:add(f.not_sent, tvb(3, 1))
        tree:add(f.call, body(0, 4))
        local result = body(4, 4):int()
        tree:add(f.result, body(4, 4))
        tree:add(f.result_name, body(4, 4), result_name(result))
        local expected = body(8, 4):int()
        tree:add(f.reply_length, body(8, 4))
        local frame, at, empty = counted(body, 12)
        local reply, _, rempty = counted(body, at)
        if frame and not empty then add_frame(tree, frame, relay) end
        local rtext = reply and not rempty and reply:raw() or ""
        local rline, sum = decode_reply(rtext, expected)
        local range = reply or body
        if reply and not rempty then tree:add(f.reply, reply) end
        local d = tree:add(f.reply_decoded, range, rline)
        if sum then d:add(f.sum, range, sum) end
        info = string.format("DataCom: %s -> result %d %s", rline, result, result_name(result))
    elseif kind == 7 and body and body:len() >= 28 then
        ft:add(f.frame_out, tvb(3, 1))
        local returned = body(4, 4):int()
        tree:add(f.call, body(0, 4))
        tree:add(f.w_returned, body(4, 4))
        tree:add(f.w_type, body(8, 4))
        tree:add(f.w_station, body(12, 4))
        tree:add(f.w_count, body(16, 4))
        tree:add(f.w_conn, body(20, 4))
        tree:add(f.w_tag, body(24, 4))
        local name, at = counted(body, 28)
        local addr, at2 = counted(body, at)
        local data, at3, dempty = counted(body, at2)
        local order, _, oempty = counted(body, at3)
        local ntext = name and name:string() or "?"
        local atext = addr and addr:string() or "?"
        if name then tree:add(f.w_name, name, ntext) end
        if addr then tree:add(f.w_addr, addr, atext) end
        if data and not dempty then tree:add(f.w_data, data) end
        local otext = order and not oempty and order:string() or ""
        if order and not oempty then tree:add(f.w_order, order, otext) end
        local t = body(8, 4):int()
        info = string.format("screen write %s (%s %s x%d%s), returned %d",
                             otext ~= "" and otext or ntext, type_names[t] or tostring(t), atext,
                             body(16, 4):int(),
                             data and not dempty and (" = " .. hex_bytes(data:raw())) or "", returned)
        if bit32.band(flags, 0x02) ~= 0 then info = info .. ", while a frame was out" end
    elseif kind == 8 and body and body:len() >= 4 then
        tree:add(f.lost_count, body(0, 4))
        info = string.format("%d records lost here (the recording buffer was full)", body(0, 4):uint())
    else
        info = "malformed " .. (kinds[kind] or "unknown") .. " record"
    end
    pinfo.cols.info = info
    tree:append_text(": " .. info)
    return tvb:len()
end

DissectorTable.get("wtap_encap"):add(wtap.USER0, xgt)
