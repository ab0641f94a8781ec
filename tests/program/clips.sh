# The clips that reproduce the web engine's media pipeline freeze (sourced, not run): a moving test
# picture in the sizes and lengths of phone and camera videos (landscape, portrait, square; 3 to
# 20 s), in H.264, VP9 and VP8, some with sound.

# Makes the clip numbered $1 (0, 1, 2 …; its size, length, codec and sound follow from the number)
# in the folder $2, named clip$1 with its container's extension.
make_clip() {
    local i="$1" folder="$2" sizes=(1280x720 720x1280 1080x1080 1920x1080 640x360 480x854 1920x800) lengths=(3 5 8 12 20 4 6)
    local size=${sizes[$((i % 7))]} length=${lengths[$((i % 7))]} codec sound name
    case $((i % 3)) in
        0) codec=(-c:v libx264 -preset ultrafast -pix_fmt yuv420p) sound=(-c:a aac) name="clip$i.mp4" ;;
        1) codec=(-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -row-mt 1 -b:v 200k) sound=(-c:a libopus) name="clip$i.webm" ;;
        # A low bit rate makes VP8's real-time mode drop and redo frames for minutes at 1080p.
        *) codec=(-c:v libvpx -deadline realtime -cpu-used 16 -threads 4 -crf 30 -b:v 1M) sound=(-c:a libvorbis) name="clip$i.webm" ;;
    esac
    mkdir -p "$folder"
    if [ $((i % 4)) -eq 0 ]; then
        ffmpeg -nostdin -loglevel error -f lavfi -i "testsrc2=s=$size:r=12:d=$length" -f lavfi -i "sine=f=440:d=$length" \
            "${codec[@]}" "${sound[@]}" -shortest "$folder/$name"
    else
        ffmpeg -nostdin -loglevel error -f lavfi -i "testsrc2=s=$size:r=12:d=$length" "${codec[@]}" -an "$folder/$name"
    fi
}
