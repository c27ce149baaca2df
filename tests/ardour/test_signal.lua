ardour {
	["type"]    = "dsp",
	name        = "Dorvalis Test Signal",
	category    = "Utility",
	license     = "MIT",
	author      = "Dorvalis",
	description = [[A stereo test signal for renders that must repeat exactly: each sample a pure function of the transport position (silence while the transport stands), so that two exports of the same range hear the same input.]]
}

function dsp_ioconfig ()
	return { { audio_in = 2, audio_out = 2 } }
end

-- Levels that change every half second, so that the compressor attacks,
-- holds and releases; the last is silence.
local levels = { 0.05, 0.8, 0.3, 1.0, 0.01, 0.5, 0.0 }

local function sample (t, channel)
	local level = levels[(t // 22050) % #levels + 1]
	local noise = ((t * 1103515245 + 12345 + channel * 7919) % 65536) / 32768.0 - 1.0
	local tone = math.sin (t * (0.031 + 0.017 * channel))
	return level * (0.6 * tone + 0.4 * noise)
end

function dsp_run (ins, outs, n_samples)
	local rolling = Session:transport_rolling ()
	local start = Session:transport_sample ()
	for c = 1, #outs do
		local out = outs[c]:array ()
		for i = 1, n_samples do
			out[i] = rolling and sample (start + i - 1, c) or 0.0
		end
	end
end
