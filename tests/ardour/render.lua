-- Renders the test signal through the plug-in in an Ardour session on the
-- dummy backend and exports two float WAV files of the same range: the
-- plug-in's output (dorvalis.wav) and, with the plug-in removed, its input
-- (input.wav). Settings come from the environment:
--   RENDER_DIR      where the session and the two files go
--   RENDER_FRAMES   length of the range
--   RENDER_PRESET   the export preset's id
--   RENDER_PLUGIN   the plug-in's name as the scan found it
--   RENDER_PARAMS   parameter settings "INDEX=VALUE,INDEX=VALUE" (may be empty)

local dir = assert (os.getenv ("RENDER_DIR"))
local frames = assert (tonumber (os.getenv ("RENDER_FRAMES")))
local preset = assert (os.getenv ("RENDER_PRESET"))
local name = assert (os.getenv ("RENDER_PLUGIN"))
local params = os.getenv ("RENDER_PARAMS") or ""
local rate = 44100

local function fail (message)
	print ("render: " .. message)
	os.exit (1)
end

AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:set_sample_rate (rate)
AudioEngine:set_buffer_size (1024)
if AudioEngine:start (false) ~= 0 then fail ("the dummy backend did not start") end

local session = create_session (dir .. "/session", "render", rate)
if not session then fail ("no session") end

local tracks = session:new_audio_track (2, 2, nil, 1, "Render", ARDOUR.PresentationInfo.max_order,
	ARDOUR.TrackMode.Normal, false, false)
local track = tracks:front ()
-- A bypassed panner hands the two channels on untouched.
track:panner_shell ():set_bypassed (true)

local plugin = ARDOUR.LuaAPI.new_plugin (session, name, ARDOUR.PluginType.LXVST, "")
if plugin:isnil () then fail ("Ardour knows no plug-in named " .. name) end
track:add_processor_by_index (plugin, 0, nil, true)
local signal = ARDOUR.LuaAPI.new_luaproc (session, "Dorvalis Test Signal")
if signal:isnil () then fail ("the test signal script is not installed") end
-- Before the plug-in.
track:add_processor_by_index (signal, 0, nil, true)

for index, value in string.gmatch (params, "(%d+)=([%d.eE+-]+)") do
	if not ARDOUR.LuaAPI.set_processor_param (plugin, tonumber (index), tonumber (value)) then
		fail ("parameter " .. index .. " not set")
	end
end

local order = {}
local i = 0
while not track:nth_processor (i):isnil () do
	order[#order + 1] = track:nth_processor (i):display_name ()
	i = i + 1
end
print ("render: processors " .. table.concat (order, ", "))

local function export (file)
	local e = session:simple_export ()
	-- The preset first: it brings a folder and a name of its own.
	if not e:set_preset (preset) then fail ("no export preset " .. preset) end
	e:set_folder (dir)
	e:set_name (file)
	e:set_range (0, frames)
	if not e:check_outputs () then fail ("nothing to export") end
	if not e:run_export () then fail ("the export of " .. file .. " failed") end
end

export ("dorvalis")
track:remove_processor (plugin, nil, true)
export ("input")
close_session ()
print ("render: done")
